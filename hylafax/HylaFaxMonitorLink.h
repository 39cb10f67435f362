#pragma once

#include "MonitorLink.h"

class ServerLine;

// The monitor link over a fax server: "Goidle" takes the pager's modem line from the server,
// "GoActive" gives it back (see ServerLine). The topic and the data are not needed.
class HylaFaxMonitorLink : public MonitorLink {
public:
    explicit HylaFaxMonitorLink(ServerLine& line) : line_(line) {}

    bool poke(const QString& topic, const QString& item, const QString& data) override;

private:
    ServerLine& line_;
};
