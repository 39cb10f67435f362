#pragma once

#include <QString>

#include <map>

// Counts the files renamed into a folder from the moment it is made: every atomic replacement of
// a file is one, so a test can tell how many times a change rewrote a file.
class FileReplacements {
public:
    explicit FileReplacements(const QString& folder);
    ~FileReplacements();
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    // Replacements of the file so far.
    int of(const QString& name);

private:
    int fd_;
    std::map<QString, int> count_;
};
