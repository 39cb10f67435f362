#pragma once

#include "ForwardingRecord.h"

#include <QVector>

#include <functional>

// The forwarding record kept in memory. Every state saved is kept in order, so a test can start
// a program again from any of them, as one killed at that moment would.
class MemoryRecordStore : public RecordStore {
public:
    QVector<QByteArray> saved;
    bool refuse = false;          // a disk that is full
    std::function<void()> onSave; // after each save

    QByteArray load() override { return saved.isEmpty() ? QByteArray() : saved.last(); }
    bool save(const QByteArray& bytes, QString* error) override {
        if (refuse) {
            *error = QStringLiteral("no space left on device");
            return false;
        }
        saved.append(bytes);
        if (onSave)
            onSave();
        return true;
    }
};
