#pragma once

#include <QString>

// A Linux network interface name that is safe to hand to `ip`, `wg` and wireguard-go and to
// use in a socket file name: 1 to 15 characters of letters, digits, '_', '=', '+', '.', '-',
// not starting with '-' (it would read as an option) and not "." or "..".
bool isValidInterfaceName(const QString& name);
