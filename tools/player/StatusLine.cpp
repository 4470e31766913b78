#include "StatusLine.h"

#include "ConsoleText.h"
#include "IReceptionOptions.h"
#include "ReceptionCountsText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string LevelBar(int peak, int width) {
    double db = peak > 0 ? 20 * std::log10(peak / 32767.0) : -100;
    int filled = int((db + 48) / 48 * width + 0.5);
    filled = filled < 0 ? 0 : filled > width ? width : filled;
    return std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.');
}

namespace {

// Gaps up to this long are a stream's ordinary pace, not worth a word.
constexpr int silentSeconds = 2;

std::string ReceptionText(const StatusView& v) {
    if (!v.hasReception)
        return "";
    const bool silent = v.secondsSinceDatagram >= silentSeconds;
    char text[64] = "";
    if (silent && v.rejoins > 0)
        snprintf(text, sizeof text, "  no data %d s, re-joined %dx", v.secondsSinceDatagram,
                 v.rejoins);
    else if (silent)
        snprintf(text, sizeof text, "  no data %d s", v.secondsSinceDatagram);
    else if (v.rejoins > 0)
        snprintf(text, sizeof text, "  re-joined %dx", v.rejoins);
    std::string shown = text;
    if (v.foreignDatagrams > 0)
        shown += "  " + std::to_string(v.foreignDatagrams) + " foreign from " + v.foreignSender;
    if (!v.counts.empty())
        shown += "  " + v.counts;
    return shown;
}

std::string QueueText(const StatusView& v) {
    if (!v.hasReception || v.markMs <= 0)
        return "";
    char text[96];
    snprintf(text, sizeof text, "  queue %d/%d ms, %d drops, %d refills, drift %+d ppm",
             v.queueLevelMs, v.markMs, v.drops, v.refills, v.correctionPpm);
    return text;
}

} // namespace

void ReadReceptionStatus(HMODULE plugin, StatusView& view) {
    view.hasReception = false;
    auto entry = plugin ? reinterpret_cast<ReceptionStatusEntry>(reinterpret_cast<void*>(
                              GetProcAddress(plugin, ReceptionStatusExport)))
                        : nullptr;
    ReceptionStatus status = {};
    if (!entry || entry(&status) != 1)
        return;
    view.hasReception = true;
    view.secondsSinceDatagram = status.secondsSinceDatagram;
    view.rejoins = status.rejoins;
    view.queueLevelMs = status.queueLevelMs;
    view.markMs = status.markMs;
    view.drops = status.drops;
    view.refills = status.refills;
    view.correctionPpm = status.correctionPpm;
    view.foreignDatagrams = status.foreignDatagrams;
    status.foreignSender[ReceptionSenderSize - 1] = '\0';
    view.foreignSender = status.foreignSender;
    status.service[ReceptionServiceSize - 1] = '\0';
    view.service = status.service;
    status.codec[ReceptionCodecSize - 1] = '\0';
    view.codec = status.codec;
    status.stream[ReceptionStreamSize - 1] = '\0';
    view.stream = status.stream;
    view.counts.clear();
    auto countsEntry = reinterpret_cast<ReceptionCountsEntry>(
        reinterpret_cast<void*>(GetProcAddress(plugin, ReceptionCountsExport)));
    ReceptionCounts counts = {};
    char text[128];
    if (countsEntry && countsEntry(&counts) == 1) {
        FormatReceptionCounts(counts, text, sizeof text);
        view.counts = text;
        if (*ReceptionFecText(counts.fec))
            view.counts +=
                std::string(view.counts.empty() ? "" : ", ") + ReceptionFecText(counts.fec);
    }
}

std::string PlayRefusalText(HMODULE plugin) {
    auto entry = plugin ? reinterpret_cast<PlayRefusalEntry>(
                              reinterpret_cast<void*>(GetProcAddress(plugin, PlayRefusalExport)))
                        : nullptr;
    char text[512] = "";
    if (!entry || entry(text, sizeof text) <= 0)
        return "the plug-in did not say why";
    return text;
}

std::string FormatStatus(const StatusView& v) {
    char info[96] = "waiting for stream info";
    if (!v.stream.empty()) {
        // A PCM stream by its format, as its source names it.
        snprintf(info, sizeof info, "%s", v.stream.c_str());
    } else if (v.info.known) {
        // A variable bit rate is told as 0 until its average is known.
        char rate[24] = "rate averaging";
        if (v.info.kbps > 0)
            snprintf(rate, sizeof rate, "%d kbit/s", v.info.kbps);
        snprintf(info, sizeof info, "%s%s%s, %d kHz, %s", v.codec.c_str(),
                 v.codec.empty() ? "" : ", ", rate, v.info.kHz,
                 v.info.channels == 1   ? "mono"
                 : v.info.channels == 2 ? "stereo"
                                        : "? ch");
    }
    int seconds = v.playedMs / 1000;
    char line[384];
    const std::string named = v.service.empty() ? v.address : v.address + "  \"" + v.service + "\"";
    snprintf(line, sizeof line, "%s  %s  %d:%02d.%d  L[%s] R[%s]%s%s%s", named.c_str(), info,
             seconds / 60, seconds % 60, (v.playedMs % 1000) / 100,
             LevelBar(v.peakLeft, 16).c_str(), LevelBar(v.peakRight, 16).c_str(),
             v.paused ? "  paused" : "", ReceptionText(v).c_str(), QueueText(v).c_str());
    return line;
}

bool IsConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode);
}

StatusWriter::StatusWriter() : inPlace_(IsConsoleHandle(GetStdHandle(STD_OUTPUT_HANDLE))) {}

DWORD StatusWriter::PeriodMs() const {
    return inPlace_ ? 100 : 5000;
}

void StatusWriter::Write(const std::string& line) {
    if (inPlace_) {
        // Pad over the end of a longer earlier line.
        const std::size_t width = TextWidth(line);
        width_ = std::max(width_, width);
        WriteText(stdout, "\r" + line + std::string(width_ - width, ' '));
    } else {
        WriteText(stdout, line + "\n");
    }
}

void StatusWriter::Finish() {
    if (inPlace_ && width_ > 0) {
        printf("\n");
        width_ = 0;
    }
}
