#pragma once

#include <QString>

#include <optional>

// Which forwarding routes the fax server carries. A fax number over the local modem or the
// modem-sharing server, or over no route at all, becomes a job of the server. Internet fax
// (its default destination and its profiles) and mail addresses need a mail sender, which this
// engine does not have: they are refused, for good.
namespace ServerRoutes {

// Why `numberOrAddress` cannot be sent over `route` (the engine name SetRoute was given);
// nullopt when the server can send it.
std::optional<QString> refusal(const QString& route, const QString& numberOrAddress);

} // namespace ServerRoutes
