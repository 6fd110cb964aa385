// The libraries call the log callback from any thread that decodes (codecs
// may run their own threads), so the record of kinds seen is under a lock. A
// kind is the sending component and the message's pattern before its values
// are filled in: one scaler warning per frame is one kind, not thousands.
#include "audio/media_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "core/error.h"

namespace {

// Kinds remembered; past this, new kinds are dropped too, so a stream of
// ever-different messages cannot grow the record or the log without bound.
constexpr size_t kMaxKinds = 256;

std::mutex g_lock;
std::set<std::string>& kinds_seen() {
    static std::set<std::string> seen;
    return seen;
}

void log_media_message(void* sender, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING || !format) return;
    const AVClass* cls = sender ? *static_cast<const AVClass* const*>(sender) : nullptr;
    std::string kind = std::string(cls && cls->class_name ? cls->class_name : "") + '|' + format;
    char line[1024];
    int print_prefix = 1;  // every message starts a line of its own here
    av_log_format_line2(sender, level, format, args, line, sizeof line, &print_prefix);
    std::lock_guard<std::mutex> hold(g_lock);
    std::set<std::string>& seen = kinds_seen();
    if (seen.size() >= kMaxKinds || !seen.insert(std::move(kind)).second) return;
    std::string text = std::string("media: ") + line;
    if (text.back() != '\n') text += '\n';
    error_log_append(text.c_str());
}

}  // namespace

void media_log_install() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(log_media_message);
    });
}

void media_log_forget_kinds() {
    std::lock_guard<std::mutex> hold(g_lock);
    kinds_seen().clear();
}
