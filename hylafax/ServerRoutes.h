#pragma once

#include "IfaxProfiles.h"

#include <QString>

#include <functional>
#include <optional>

// Where a send of the fax-server engine goes, by the route SetRoute was given (the engine's
// name of it) and the number or address beside it.
//
// A fax number over the local modem, the modem-sharing server or no route at all becomes a job
// of the server. Everything else is mailed: a mail address typed in place of a route, or in
// place of the number when no route is set; "インターネット" (the standard internet-fax
// destination) to the address of the settings; an internet-fax profile of the suite to the
// address its profile gives. A fax number beside a mail route asks the mail's recipient, a
// mail-to-fax gateway, to relay it to that number: the mail goes to the gateway's domain in the
// minimal fax address form of RFC 3192, "FAX=<number>@<gateway's domain>".
namespace ServerRoutes {

struct Destination {
    enum class Kind { Fax, Mail };
    Kind kind = Kind::Fax;
    QString target; // the dial string, or the mail address

    bool operator==(const Destination& other) const {
        return kind == other.kind && target == other.target;
    }
};

// What the mail routes mail to.
struct MailAddresses {
    QString ifaxDefault; // "IfaxDefaultAddress" of the settings
    // The profile a route names (IfaxProfiles::find), nullopt when no profile has that name.
    std::function<std::optional<IfaxProfiles::Profile>(const QString& route)> profile;

    // The settings' standard address and the suite's profile file as the programs find it.
    static MailAddresses fromSuite(const QString& ifaxDefault);
};

// Where `numberOrAddress` over `route` goes. Throws a permanent SuiteError saying why when it
// can go nowhere: trying again would not change the rule or the files it names.
Destination destination(const QString& route, const QString& numberOrAddress,
                        const MailAddresses& addresses);

} // namespace ServerRoutes
