#pragma once

#include <QByteArray>
#include <QString>

// The named pipes through which the fax server's own programs are told things on the machine
// they run on: "FIFO" in the spool folder for the scheduler (faxq), "FIFO.<modem>" for the
// receiver of one modem (faxgetty). One message is one write ending in a NUL, the form the
// server's programs send each other.
namespace SpoolFifo {

// Sends `message` without waiting for a reader. False, with the reason in `*why`, when the pipe
// is missing, nobody reads it or it cannot be written.
bool send(const QString& fifo, const QByteArray& message, QString* why = nullptr);

// Whether a program reads the pipe (a receiver or scheduler runs behind it).
bool hasReader(const QString& fifo);

} // namespace SpoolFifo
