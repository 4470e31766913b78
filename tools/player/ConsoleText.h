// player.exe's text out: its lines are UTF-8 inside. On a console they go through
// WriteConsoleW, which shows every character whatever the console's code page; into a file or
// a pipe they stay UTF-8, which keeps every character for whoever reads the log.
#pragma once

#include <cstdio>
#include <string>

// Writes text to stream (stdout or stderr), flushing what printf left there first.
void WriteText(FILE* stream, const std::string& text);
// The characters text takes on a console (its UTF-16 units), for padding a redrawn line.
std::size_t TextWidth(const std::string& text);
