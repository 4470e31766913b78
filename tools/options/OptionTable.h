// A console tool's command line as one table: its usage, its help and its parser all come
// from the table, so no option can be parsed without being shown, or shown without being
// parsed. Plain C++.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ToolOption {
    std::string name;  // "--speed"
    std::string value; // what the value is called in the usage ("X"); empty for a flag
    std::string help;  // one line
    // Takes the value (empty for a flag): false with a message for the user in error.
    std::function<bool(const std::string& value, std::string& error)> take;
    // The values it accepts, each with a help line of its own; empty: any value.
    std::vector<std::pair<std::string, std::string>> choices;
};

// An argument that is not an option ("FILE"), in the order the command line gives them.
struct ToolArgument {
    std::string name;
    std::string help;
};

class OptionTable {
public:
    OptionTable(std::string tool, std::string summary, std::vector<ToolArgument> arguments,
                std::vector<ToolOption> options);

    // "usage: tool [--option VALUE] ... ARGUMENTS", wrapped, and a line for each argument.
    std::string Usage() const;
    // The usage line, the summary, and every argument, option and choice on a line of its
    // own, -h and --help last.
    std::string Help() const;

    // help comes out true for -h or --help (nothing after it is read). False with a message
    // in error for an unknown option, a missing value, a value refused, or more arguments than
    // the table names; the arguments given land in arguments, fewer than named is the caller's
    // to judge.
    bool Parse(int argc, char** argv, std::vector<std::string>& arguments, bool& help,
               std::string& error) const;

private:
    std::string UsageLine() const;
    const ToolOption* Find(const std::string& name) const;

    std::string tool;
    std::string summary;
    std::vector<ToolArgument> arguments;
    std::vector<ToolOption> options;
};

// Whole decimal text within [low, high] into value; false for anything else.
bool ParseWhole(const std::string& text, long low, long high, int& value);
// A decimal number (strtod's forms) filling the whole text into value.
bool ParseNumber(const std::string& text, double& value);
