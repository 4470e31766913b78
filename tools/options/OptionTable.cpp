// The usage, the help and the parser of a tool, from its option table.
#include "OptionTable.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr std::size_t usageWidth = 92;

std::string OptionLeft(const ToolOption& o, const std::string& value) {
    return value.empty() ? o.name : o.name + " " + value;
}

std::string Choices(const ToolOption& o) {
    std::string text;
    for (const auto& choice : o.choices)
        text += (text.empty() ? "" : "|") + choice.first;
    return text;
}

std::string ChoiceList(const ToolOption& o) {
    std::string text;
    for (std::size_t i = 0; i < o.choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == o.choices.size() ? " or " : ", ") + o.choices[i].first;
    return text;
}

// Lines of "  left   help", the help lined up one column past the longest left part.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = row.first.size() > width ? row.first.size() : width;
    std::string text;
    for (const auto& row : rows)
        text +=
            "  " + row.first + std::string(width + 3 - row.first.size(), ' ') + row.second + "\n";
    return text;
}

} // namespace

OptionTable::OptionTable(std::string tool, std::string summary, std::vector<ToolArgument> arguments,
                         std::vector<ToolOption> options)
    : tool(std::move(tool)), summary(std::move(summary)), arguments(std::move(arguments)),
      options(std::move(options)) {}

std::string OptionTable::UsageLine() const {
    const std::string head = "usage: " + tool + " ";
    std::vector<std::string> words;
    for (const ToolOption& o : options)
        words.push_back("[" + OptionLeft(o, o.choices.empty() ? o.value : Choices(o)) + "]");
    for (const ToolArgument& a : arguments)
        words.push_back(a.name);
    std::string text = head;
    std::size_t line = head.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && line + 1 + words[i].size() > usageWidth) {
            text += "\n" + std::string(head.size(), ' ');
            line = head.size();
        } else if (i > 0) {
            text += " ";
            ++line;
        }
        text += words[i];
        line += words[i].size();
    }
    return text + "\n";
}

std::string OptionTable::Usage() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ToolArgument& a : arguments)
        rows.push_back({a.name, a.help});
    return UsageLine() + Columns(rows);
}

std::string OptionTable::Help() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ToolArgument& a : arguments)
        rows.push_back({a.name, a.help});
    for (const ToolOption& o : options) {
        if (o.choices.empty())
            rows.push_back({OptionLeft(o, o.value), o.help});
        for (const auto& choice : o.choices)
            rows.push_back({OptionLeft(o, choice.first), choice.second});
    }
    rows.push_back({"-h, --help", "print this help and exit"});
    return UsageLine() + summary + "\n" + Columns(rows);
}

const ToolOption* OptionTable::Find(const std::string& name) const {
    for (const ToolOption& o : options)
        if (o.name == name)
            return &o;
    return nullptr;
}

bool OptionTable::Parse(int argc, char** argv, std::vector<std::string>& given, bool& help,
                        std::string& error) const {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        const bool looksLikeOption = arg.size() > 1 && arg[0] == '-' && arg[1] == '-';
        if (!looksLikeOption) {
            if (given.size() >= arguments.size()) {
                error = "too many arguments: " + arg;
                return false;
            }
            given.push_back(arg);
            continue;
        }
        const ToolOption* o = Find(arg);
        if (!o) {
            error = "unknown option " + arg;
            return false;
        }
        std::string value;
        if (!o->value.empty() || !o->choices.empty()) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!o->choices.empty()) {
            bool known = false;
            for (const auto& choice : o->choices)
                known = known || choice.first == value;
            if (!known) {
                error = arg + " must be " + ChoiceList(*o);
                return false;
            }
        }
        if (!o->take(value, error))
            return false;
    }
    return true;
}

bool ParseWhole(const std::string& text, long low, long high, int& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}
