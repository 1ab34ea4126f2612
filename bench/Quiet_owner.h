#pragma once
// The owner of a benchmark's runs: nothing is shown, and an error that should not happen is
// said on standard error.

#include "extract/Extractthread.h"

#include <cstdio>

namespace bench {

class QuietOwner : public ExtractOwner {
public:
    void post_status(const std::string&) override {}
    void post_progress(int) override {}
    void report_error(const std::string&, const std::string& message) override
    {
        std::fprintf(stderr, "unexpected error: %s\n", message.c_str());
    }
};

} // namespace bench
