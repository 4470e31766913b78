#include "GraphplayOptions.h"

#include "OptionTable.h"

namespace {

// The table fills options; the usage and the help are read from a table on defaults.
OptionTable GraphplayTable(GraphplayOptions& o) {
    ToolOption seconds = {"--seconds",
                          "N",
                          "run the graph for N seconds (default 10)",
                          [&o](const std::string& text, std::string& error) {
                              if (ParseNumber(text, o.seconds) && o.seconds > 0)
                                  return true;
                              error = "--seconds needs a positive number, not " + text;
                              return false;
                          },
                          {}};
    ToolOption renderer = {
        "--renderer",
        "",
        "",
        [&o](const std::string& text, std::string&) {
            o.renderer = text;
            return true;
        },
        {{"default", "play through the system's audio renderer (the default)"},
         {"sink", "put the sample sink behind the decoder instead (needs --wav)"}}};
    ToolOption wav = {"--wav",
                      "FILE",
                      "the WAV file the sample sink writes",
                      [&o](const std::string& text, std::string&) {
                          o.wav = text;
                          return true;
                      },
                      {}};
    return OptionTable("graphplay.exe",
                       "Renders ADDRESS as a DirectShow player's RenderFile does, step by step.",
                       {{"ADDRESS", "the stream to render, for example udp://234.1.1.2:10201/"}},
                       {seconds, renderer, wav});
}

} // namespace

std::string GraphplayUsage() {
    GraphplayOptions defaults;
    return GraphplayTable(defaults).Usage();
}

std::string GraphplayHelp() {
    GraphplayOptions defaults;
    return GraphplayTable(defaults).Help();
}

bool ParseGraphplayOptions(int argc, char** argv, GraphplayOptions* options, std::string* error) {
    std::vector<std::string> given;
    if (!GraphplayTable(*options).Parse(argc, argv, given, options->help, *error))
        return false;
    if (options->help)
        return true;
    if (given.size() != 1) {
        *error = "ADDRESS is needed, for example udp://234.1.1.2:10201/";
        return false;
    }
    options->address = given[0];
    if (options->renderer == "sink" && options->wav.empty()) {
        *error = "--renderer sink needs --wav FILE";
        return false;
    }
    return true;
}
