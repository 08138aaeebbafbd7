// What a grading measured (times, memory, and in the first line of standard error
// where each test ran), taken out of its result document, so that two gradings of
// one program compare whole.
#pragma once
#include <nlohmann/json.hpp>

inline nlohmann::json measures_aside(nlohmann::json doc)
{
    for (const char* key : {"started", "ended", "out"})
        doc.erase(key);
    if (doc["compile"].is_object())
        for (const char* key : {"cpu_s", "wall_s"})
            doc["compile"].erase(key);
    if (doc["tests"].is_array())
        for (nlohmann::json& test : doc["tests"])
            for (const char* key : {"cpu_s", "wall_s", "mem_kib", "stderr"})
                test.erase(key);
    return doc;
}
