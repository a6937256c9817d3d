#pragma once

#include <QString>

// The chip tone of a server's load: "accent" below 60 %, "warn" from 60 to 84, "danger"
// from 85 up.
QString loadTone(int loadPercent);
