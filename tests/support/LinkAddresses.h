// Link addresses as a magazine may give them, and whether each platform layer refuses to
// hand one to the browser: blanks and control characters alone are no address, browsers
// trim leading blanks and control characters before they look for a switch, some trim
// Unicode blanks too (so no address may start outside ASCII), and Windows programs take
// switches that start with '/' too.
// Shared by the Linux and the Windows platform layers' tests.
#pragma once

struct LinkAddress {
    const char* what;
    const char* url;
    bool refusedOnLinux;
    bool refusedOnWindows;
};

inline const LinkAddress LINK_ADDRESSES[] = {
    {"a web address", "http://example.org/a page.html", false, false},
    {"a bare host", "www.example.org", false, false},
    {"a digit first, a dash later", "9lives.example.org/-x", false, false},
    {"a relative path", "./page.htm", false, false},
    {"a home path", "~/page.html", false, false},
    {"a blank before a letter", " http://example.org/", false, false},
    {"an empty address", "", true, true},
    {"blanks only", "  \t ", true, true},
    {"blanks and control characters only", " \r\n\x01\x7f", true, true},
    {"an option", "--new-instance=evil", true, true},
    {"a single dash", "-", true, true},
    {"a blank before an option", " --gpu-launcher=x", true, true},
    {"a tab before an option", "\t-x", true, true},
    {"a line break before an option", "\r\n-x", true, true},
    {"control characters before an option", "\x01\x1f\x7f-x", true, true},
    {"a Windows switch, a path on Linux", "/gpu-launcher=x", false, true},
    {"blanks before a Windows switch", " \t/x", false, true},
    {"a UTF-8 no-break space before an option", "\xC2\xA0--gpu-launcher=u", true, true},
    {"a UTF-8 ideographic space before an option", "\xE3\x80\x80-v", true, true},
    {"a UTF-8 line separator before an option", "\xE2\x80\xA8-x", true, true},
    {"a code page no-break space before an option", "\xA0-w", true, true},
    {"a blank, then a no-break space before a Windows switch", " \xC2\xA0/x", true, true},
    {"a letter outside ASCII first", "\xC3\xA9t\xC3\xA9.example.org", true, true},
    {"letters outside ASCII after the host", "http://example.org/\xC3\xA9t\xC3\xA9", false, false},
};
