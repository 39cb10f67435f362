#pragma once

#include <QString>

namespace Bell {

// The message for a call result; empty for a code without one. The test call shows it, and
// forwarding writes it as the reason of a pager rule, so both say the same of one result.
QString strGetBellResultMsg(int code);

} // namespace Bell
