#pragma once

#include <QString>
#include <QStringList>

class QTemporaryDir;

// What the forwarding benches share: the build tree they run from and a private world for the
// programs they start.
namespace BenchWorld {

// The build tree (the benches live in <build>/bench/monitor).
QString buildDir();

// Runs the built kmbsuite; true when it succeeded.
bool kmbsuite(const QStringList& arguments);

// Points this process's environment, which the programs it starts inherit, at folders inside
// `dir`: the Wine prefix, the settings, the data, the runtime and temporary folders.
void usePrivateWorld(const QTemporaryDir& dir);

} // namespace BenchWorld
