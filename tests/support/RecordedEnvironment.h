#pragma once

// The environment a started program recorded (standins/standin_environment.h
// writes it) and what a suite expects of it. Plain C++ (no Qt).

#include "standins/standin_environment.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <sys/types.h>
#endif

namespace recordedenv {

// The variable of the suite's own that no user's environment has.
constexpr const char *marker = "SUITE_MARKER";

// Each recorded variable's value; empty for one that was not set.
using Values = std::map<std::string, std::optional<std::string>>;

// From the recorded entries, one an element; entries of no recorded name
// count for nothing, and a name not recorded at all is missing from the map.
inline Values parse(const std::vector<std::string> &entries)
{
    Values values;
    for (const std::string &entry : entries) {
        const auto equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        for (const char *recorded : standinVariables) {
            if (name == recorded)
                values[name] = equals == std::string::npos ? std::nullopt : std::optional(entry.substr(equals + 1));
        }
    }
    return values;
}

// This process's own values of the recorded variables.
inline Values own()
{
    Values values;
    for (const char *name : standinVariables) {
        const char *value = std::getenv(name);
        values[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    return values;
}

// One line a variable, for comparisons that show what differs.
inline std::string text(const Values &values)
{
    std::string out;
    for (const auto &[name, value] : values)
        out += name + (value ? "=" + *value : " unset") + "\n";
    return out;
}

#ifndef _WIN32
// What a start for the user `uid` gets: this process's environment with
// that user's HOME, USER and LOGNAME; nothing for a user the system does not
// know.
inline std::optional<Values> forUser(uid_t uid)
{
    const passwd *entry = getpwuid(uid);
    if (!entry)
        return std::nullopt;
    Values values = own();
    values["HOME"] = std::string(entry->pw_dir);
    values["USER"] = std::string(entry->pw_name);
    values["LOGNAME"] = std::string(entry->pw_name);
    return values;
}
#endif

} // namespace recordedenv
