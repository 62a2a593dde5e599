// Throughput of the minifiers (the script token pass included), through the shared library users
// link, on realistic inputs repeated to 1, 10 and 50 MB and on adversarial inputs at 1 and 10 MB. A
// memcpy of the same number of bytes runs in the same process, so each figure reads as a fraction
// of memory speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loop_counters.hpp"
#include "minify.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMB = 1000 * 1000;

// The value picks both the label prefix in language_name and the library call in minify. A new
// enumerator needs a case in each, or it would run under an empty name and minify nothing.
enum class Language { css, html, html_scripts, js, js_tokens };

struct Input {
    std::string name;
    Language language;
    // May be empty when its file or folder could not be read. Such an input is still registered,
    // and its run reports an error instead of a figure.
    std::string unit;  // repeated to the wanted size
};

// A file that cannot be opened yields an empty string, not an exception, because reading from the
// failed stream ends at once.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file with EXTENSION in FOLDER, in name order, one after the other.
std::string concatenate(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of throwing, so the
    // result is an empty text.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == extension) files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting keeps the text the same between runs, which matters
    // because repeat_to may cut it after only the first files.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const auto& file : files)
        text += read_file(file);
    return text;
}

fs::path inputs_folder() {
    const char* chosen = std::getenv("DORVANE_BENCH_INPUTS");
    return chosen != nullptr ? fs::path(chosen) : fs::path(DORVANE_INPUTS);
}

std::vector<Input> realistic_inputs() {
    fs::path examples(DORVANE_EXAMPLES);
    fs::path fetched = inputs_folder();
    // The html and html_scripts rows read the same pages, so they can be compared directly. The
    // two "scripts" rows come from different folders, so they cannot. A name may recur across
    // languages because the label also carries the language.
    return {
        {"example", Language::css, read_file(examples / "style.css")},
        {"stylesheets", Language::css, concatenate(fetched / "css", ".css")},
        {"example", Language::html, read_file(examples / "page.html")},
        {"pages", Language::html, concatenate(fetched / "html", ".html")},
        {"example", Language::html_scripts, read_file(examples / "page.html")},
        {"pages", Language::html_scripts, concatenate(fetched / "html", ".html")},
        {"scripts", Language::js, concatenate(fetched / "js", ".js")},
        {"scripts", Language::js_tokens, concatenate(fetched / "js-corpus", ".js")},
    };
}

// Openers without closers, constructs that each start a fresh decision, and long runs.
std::vector<Input> adversarial_inputs() {
    return {
        {"lt", Language::html, "<"},
        {"comment_open", Language::html, "<!--"},
        {"pre_open", Language::html, "<pre>"},
        {"script_open", Language::html, "<script>"},
        {"style_open", Language::html, "<style>"},
        {"quote_in_tag", Language::html, "<a b=\""},
        {"whitespace", Language::html, " \n\t "},
        {"bold_pairs", Language::html, "<b> </b>"},
        {"small_scripts", Language::html_scripts, "<script>a ( )</script>"},
        {"script_fallbacks", Language::html_scripts, "<script>s='<!--';a < script > b</script>"},
        {"comment_open", Language::css, "/*"},
        {"quote", Language::css, "\""},
        {"apostrophe", Language::css, "a'"},
        {"zeros", Language::css, ": 0 0 0"},
        {"whitespace", Language::css, " \n\t "},
        {"url_open", Language::css, "url("},
        {"nested_templates", Language::js_tokens, "t=`a${`b${`c${d}`}`}`;"},
        {"template_open", Language::js_tokens, "`${"},
        {"divisions", Language::js_tokens, "a/b/c/d/ "},
        {"regex_classes", Language::js_tokens, "x=/[/\\]]+a/g;"},
        {"slashes", Language::js_tokens, "/ "},
        {"comments", Language::js_tokens, "/**/"},
        {"line_comments", Language::js_tokens, "//\n"},
        {"brackets", Language::js_tokens, "({a:[(1)]}),"},
        {"yield_names", Language::js_tokens, "yield/g;"},
    };
}

const char* language_name(Language language) {
    switch (language) {
        case Language::css:
            return "css";
        case Language::html:
            return "html";
        case Language::html_scripts:
            return "html_scripts";
        case Language::js:
            return "js";
        case Language::js_tokens:
            return "js_tokens";
    }
    return "";
}

// UNIT repeated and cut to exactly SIZE bytes.
std::string repeat_to(const std::string& unit, size_t size) {
    std::string text;
    // The loop can overshoot SIZE by less than one unit, and this reserve covers it without a
    // reallocation. For a 6-byte unit and 1,000,000 bytes, 166,667 copies make 1,000,002 bytes,
    // and the last 2 are cut.
    text.reserve(size + unit.size());
    // UNIT must not be empty, or the text would never grow and the loop would not end.
    while (text.size() < size)
        text += unit;
    text.resize(size);
    return text;
}

// DST needs room for src.size() + 1 bytes, as destination gives. The two HTML calls take no length
// and rely on the NUL that c_str() puts after the text.
size_t minify(Language language, const std::string& src, char* dst) {
    switch (language) {
        case Language::css:
            return minify_css(src.c_str(), dst, src.size());
        case Language::html:
            return minify_html(src.c_str(), dst);
        case Language::html_scripts:
            return minify_html_scripts(src.c_str(), dst);
        case Language::js:
            return minify_js(src.c_str(), dst, src.size());
        case Language::js_tokens:
            return minify_js_tokens(src.c_str(), dst, src.size(), DORVANE_JS_SCRIPT);
    }
    return 0;
}

// A destination whose pages are already mapped, so no run pays for faulting them in.
std::vector<char> destination(size_t size) {
    return std::vector<char>(size + 1, '\x01');
}

void register_minifier(const Input& input, size_t size) {
    std::string label = std::string("minify_") + language_name(input.language) + "/" + input.name +
                        "/" + std::to_string(size / kMB) + "MB";
    // Input and size are captured by value because the run happens in RunSpecifiedBenchmarks,
    // after the vectors of inputs that main loops over are gone. The library may call the function
    // several times while it settles on an iteration count, and each call builds its own buffers
    // outside the timed loop.
    benchmark::RegisterBenchmark(label.c_str(), [input, size](benchmark::State& state) {
        // This must come before repeat_to, which needs a unit that is not empty.
        if (input.unit.empty()) {
            state.SkipWithError("no input: run bench/fetch-inputs first");
            return;
        }
        std::string src = repeat_to(input.unit, size);
        std::vector<char> dst = destination(size);
        size_t written = 0;
        LoopCounters counters;
        // Started after the buffers are built, so that filling them is not counted.
        counters.start();
        for (auto _ : state) {
            written = minify(input.language, src, dst.data());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        // Comes straight after the loop because report reads the counters when called, and work
        // placed before it would be charged to the minifier. The total is input bytes: 20
        // iterations at 10 MB give 200,000,000.
        counters.report(state, static_cast<double>(state.iterations()) * static_cast<double>(size));
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
        // Output size of the last pass as a share of the input: 700,000 bytes written from 1 MB
        // shows as 70. Every iteration minifies the same text, so one pass stands for all.
        state.counters["output_%"] =
            100.0 * static_cast<double>(written) / static_cast<double>(size);
    })->Unit(benchmark::kMillisecond);
}

void register_memcpy(size_t size) {
    std::string label = "memcpy/" + std::to_string(size / kMB) + "MB";
    benchmark::RegisterBenchmark(label.c_str(), [size](benchmark::State& state) {
        // The source is filled as well as the destination. Pages never written could all map to
        // one shared zero page, and the copy would then read from cache rather than memory.
        std::vector<char> src = destination(size);
        std::vector<char> dst = destination(size);
        for (auto _ : state) {
            std::memcpy(dst.data(), src.data(), size);
            // Nothing reads the copy, so without these two calls the compiler could drop the
            // memcpy.
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t realistic_sizes[] = {1 * kMB, 10 * kMB, 50 * kMB};
    const size_t adversarial_sizes[] = {1 * kMB, 10 * kMB};
    for (size_t size : realistic_sizes)
        register_memcpy(size);
    // The input files are read here, at startup, even if a command-line filter later selects none
    // of their benchmarks.
    for (const Input& input : realistic_inputs()) {
        for (size_t size : realistic_sizes)
            register_minifier(input, size);
    }
    for (const Input& input : adversarial_inputs()) {
        for (size_t size : adversarial_sizes)
            register_minifier(input, size);
    }
    // A temporary LoopCounters tests whether the cycle counter opens, then closes it. The answer
    // goes in the report's header, since B/cycle means something different in each case.
    benchmark::AddCustomContext("B/cycle", LoopCounters().counts_cycles()
                                               ? "processor cycles (perf_event_open)"
                                               : "time-stamp counter ticks: no hardware counters");
    // Initialize removes the flags it knows from argv, so whatever remains is an unknown argument
    // and ends the program before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
