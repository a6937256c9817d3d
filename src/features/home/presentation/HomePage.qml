import Tessaro

// The screen of /home; the desktop layout is the only one.
DesktopHomePage {}
