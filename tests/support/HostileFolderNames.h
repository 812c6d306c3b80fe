#pragma once

// Folder names built to break out of shell quotes or to act as keys when
// typed; typed: whether the name may be typed at all (else it is refused).
struct HostileFolderName {
    const char16_t* name;
    bool typed;
};

inline constexpr HostileFolderName hostileFolderNames[] = {
    {u"x\\'; touch pwned #", true},
    {u"it's \"q\" $(touch pwned) `touch pwned`; touch pwned", true},
    {u"back\\slash \\\\' ; touch pwned", true},
    {u"a\u0015touch pwned\rb", false},
    {u"c\u0003\u001b[201~d", false},
    {u"\u202Ehsab.txt; touch pwned", false},
    {u"zero\u200Bwidth", false},
};
