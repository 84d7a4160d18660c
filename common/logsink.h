#pragma once
// Where shared code reports into the owning program's activity log: a subject, a kind
// ("*" information, "E" error, "X" forced disconnect) and a detail.

#include <functional>
#include <string_view>

using LogSink =
    std::function<void(std::string_view subject, std::string_view kind, std::string_view detail)>;
