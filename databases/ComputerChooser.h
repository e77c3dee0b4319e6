#pragma once
// The chooser of network computers: the hosts that service discovery (Avahi)
// reports, plus this computer.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// Host names in the parsable output of `avahi-browse -artp` (resolved lines),
// unescaped, in order of first appearance, without repeats.
QStringList ParseAvahiHosts(const QByteArray& output);

// Runs the discovery (program from $EVT_AVAHI_BROWSE, default "avahi-browse")
// and returns this computer's name followed by the hosts found. Raises EAppError
// when the network cannot be listed (no program, no daemon, no answer in time).
QStringList ListNetworkComputers();

// Shows the chooser with `prompt`. True and `name` set when the user picks a
// computer; false on cancel. Raises EAppError when the list cannot be made.
bool ComputerNameDialog(QWidget* parent, const QString& prompt, QString& name);
