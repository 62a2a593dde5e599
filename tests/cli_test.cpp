// Runs the dorvane program as a real process in a fresh folder per test and checks its exit
// status, its messages and the bytes it leaves on disk.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "minify.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t mib = size_t{1} << 20;

// What the child runs under: resource limits (RLIM_INFINITY leaves one as it is), variables
// added to its environment, and its standard streams.
struct Conditions {
    rlim_t file_size = RLIM_INFINITY;
    rlim_t address_space = RLIM_INFINITY;
    std::vector<std::string> environment = {};
    std::string input = {};          // standard input: these bytes (nothing: /dev/null)
    std::string output_before = {};  // already in standard output when the program starts
    std::string output_path = {};    // standard output goes here instead of being captured
};

struct Outcome {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    bool timed_out = false;
    std::string out;
    std::string err;
};

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(chunk, static_cast<size_t>(got));
    }
}

void set_limit(int resource, rlim_t value) {
    if (value == RLIM_INFINITY) return;
    struct rlimit limit = {value, value};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

// How long a run may take before it counts as hung: a bound on hangs, far beyond the few
// seconds that the slowest run (a 2 GiB source, or memcheck) takes on a loaded machine.
constexpr time_t hang_bound_seconds = 120;

time_t monotonic_seconds() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

// Waits for PID until the hang bound has passed, then kills it: a program that blocks fails
// its test instead of hanging the suite.
int wait_with_deadline(pid_t pid, bool* timed_out) {
    int wstatus = 0;
    const time_t deadline = monotonic_seconds() + hang_bound_seconds;
    while (monotonic_seconds() < deadline) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid) return wstatus;
        struct timespec pause = {0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    *timed_out = true;
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    return wstatus;
}

// The words of DORVANE_TEST_WRAPPER, a command that runs the program (valgrind with its
// options), or none.
std::vector<std::string> wrapper_words() {
    const char* wrapper = getenv("DORVANE_TEST_WRAPPER");
    std::istringstream stream(wrapper != nullptr ? wrapper : "");
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Runs the program in FOLDER with the whole argument vector ARGV, argv[0] included (an empty
// ARGV execs it with no arguments at all). Under a wrapper, the wrapper's words come first and
// the program is named by its path.
Outcome run_program(const fs::path& folder, const std::vector<std::string>& argv,
                    const Conditions& conditions) {
    std::vector<std::string> words = wrapper_words();
    bool wrapped = !words.empty();
    if (wrapped) {
        words.push_back(DORVANE_PROGRAM);
        words.insert(words.end(), argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    } else {
        words = argv;
    }
    std::vector<char*> args;
    for (const std::string& word : words)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    const char* executable = wrapped ? args[0] : DORVANE_PROGRAM;
    std::string folder_name = folder.string();
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Outcome outcome;
    if (in == nullptr || out == nullptr || err == nullptr) {
        ADD_FAILURE() << "no capture files";
        return outcome;
    }
    std::fwrite(conditions.input.data(), 1, conditions.input.size(), in);
    std::fwrite(conditions.output_before.data(), 1, conditions.output_before.size(), out);
    std::fflush(in);
    std::fflush(out);
    rewind(in);
    pid_t pid = fork();
    if (pid == 0) {
        int output = conditions.output_path.empty()
                         ? fileno(out)
                         : open(conditions.output_path.c_str(), O_WRONLY);
        if (output < 0 || dup2(fileno(in), 0) < 0 || dup2(output, 1) < 0 ||
            dup2(fileno(err), 2) < 0 || chdir(folder_name.c_str()) != 0) {
            _exit(126);
        }
        set_limit(RLIMIT_FSIZE, conditions.file_size);
        set_limit(RLIMIT_AS, conditions.address_space);
        for (const std::string& variable : conditions.environment)
            putenv(const_cast<char*>(variable.c_str()));
        // A write past the file size limit then fails with EFBIG instead of killing the program.
        signal(SIGXFSZ, SIG_IGN);
        execvp(executable, args.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
    } else {
        int wstatus = wait_with_deadline(pid, &outcome.timed_out);
        if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
        outcome.out = read_all(fileno(out));
        outcome.err = read_all(fileno(err));
    }
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return outcome;
}

enum class Kind { html, css, js };

// What the library makes of TEXT: the bytes the program must write for a file of that kind.
std::string minified(Kind kind, const std::string& text) {
    std::string out(text.size() + 1, '\0');
    switch (kind) {
        case Kind::html:
            minify_html(text.c_str(), out.data());
            break;
        case Kind::css:
            minify_css(text.c_str(), out.data(), text.size());
            break;
        case Kind::js:
            minify_js(text.c_str(), out.data(), text.size());
            break;
    }
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// The name the program shows for itself: under a wrapper it is run by its path.
std::string program_name() {
    return wrapper_words().empty() ? "dorvane" : DORVANE_PROGRAM;
}

std::string usage(const std::string& name) {
    return "usage: " + name + " /path/to/source /path/to/minified\n";
}

std::string unsupported(const std::string& source) {
    return "error: unsupported file type: " + source +
           " (accepted: .html, .css, .js, or --type=html|css|js)\n";
}

// The statistics line with the sizes it must show; its percentage is checked on its own.
std::string statistics_prefix(size_t source, size_t result) {
    return std::to_string(source) + " - " + std::to_string(source - result) + " => " +
           std::to_string(result) + " bytes (";
}

// "a" + 199 spaces: the CSS minifier keeps only the "a".
const std::string padded_css = std::string("a").append(199, ' ');
const std::string padded_css_line = "200 - 199 => 1 bytes ( 0%)\n";

// Lower case, so that "ctest -R cli" selects these tests.
class cli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dorvane-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path at(const std::string& name) const { return folder_ / name; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream file(at(name), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good()) << name;
    }

    std::string contents(const std::string& name) const {
        std::ifstream file(at(name), std::ios::binary);
        EXPECT_TRUE(file.good()) << name << " is missing";
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // The names in the test's folder: what a run left behind.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }

    bool exists(const std::string& name) const {
        struct stat st;
        return lstat(at(name).c_str(), &st) == 0;
    }

    Outcome run(const std::vector<std::string>& argv, const Conditions& conditions = {}) const {
        return run_program(folder_, argv, conditions);
    }

    // Runs "dorvane SOURCE DESTINATION".
    Outcome dorvane(const std::string& source, const std::string& destination,
                    const Conditions& conditions = {}) const {
        return run({"dorvane", source, destination}, conditions);
    }

    fs::path folder_;
};

// Checks how a run ended: its status, its whole standard error and an empty standard output.
void expect_ended(const Outcome& outcome, int status, const std::string& err) {
    EXPECT_FALSE(outcome.timed_out) << "the program did not finish";
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.out, "");
}

TEST_F(cli, UsageNamesTheProgramAsInvoked) {
    write("a.css", "a { }");
    struct Case {
        std::vector<std::string> argv;
        std::string shown_name;
    };
    const Case cases[] = {
        {{"bin/minify-site"}, "bin/minify-site"},
        {{"minify-site", "a.css"}, "minify-site"},
        {{"./tool", "a.css", "b.css", "c.css"}, "./tool"},
        {{}, "dorvane"},  // no argv[0] at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        expect_ended(run(c.argv), 1, usage(c.shown_name));
        EXPECT_FALSE(exists("b.css"));
        EXPECT_FALSE(exists("c.css"));
    }
}

TEST_F(cli, ExtensionChoosesTheMinifierRegardlessOfCase) {
    const std::string sample = "<!-- note -->\n<p>  a  {  color : red ;  }  /* c */  </p>  \n\n";
    // The sample must come out differently from each minifier, or the choice goes unseen.
    ASSERT_NE(minified(Kind::css, sample), minified(Kind::js, sample));
    ASSERT_NE(minified(Kind::html, sample), minified(Kind::js, sample));
    ASSERT_NE(minified(Kind::html, sample), minified(Kind::css, sample));
    struct Case {
        const char* source;
        Kind kind;
    };
    const Case cases[] = {
        {"index.HTML", Kind::html},   {"Site.Css", Kind::css}, {"app.JS", Kind::js},
        {"theme.min.css", Kind::css}, {".css", Kind::css},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write(c.source, sample);
        // The destination's name is never looked at, so one of a refused type is fine.
        Outcome outcome = dorvane(c.source, "out.htm");
        std::string expected = minified(c.kind, sample);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with(statistics_prefix(sample.size(), expected.size())))
            << outcome.err;
        EXPECT_EQ(contents("out.htm"), expected);
        EXPECT_EQ(contents(c.source), sample);
    }
}

TEST_F(cli, RefusesOtherTypesBeforeTouchingAnyFile) {
    fs::create_directory(at("docs.old"));
    struct Case {
        const char* source;
        bool present;
    };
    const Case cases[] = {
        {"notes.css.bak", true}, {"page.htm", true}, {"docs.old/README", true},
        {"README", true},        {"absent", false},  // refused before it is looked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        if (c.present) write(c.source, "a { }  ");
        expect_ended(dorvane(c.source, "out.css"), 2, unsupported(c.source));
        EXPECT_FALSE(exists("out.css"));
    }
}

TEST_F(cli, SourceThatIsNotAReadableFile) {
    ASSERT_EQ(mkfifo(at("pipe.css").c_str(), 0600), 0);  // opening it must not wait for a writer
    // Devices with a supported extension: /dev/zero never ends, /dev/null is empty at once.
    fs::create_symlink("/dev/zero", at("zero.js"));
    fs::create_symlink("/dev/null", at("null.html"));
    // A folder is not among them: it is a whole site (see cli_site).
    for (const char* source : {"absent.css", "pipe.css", "zero.js", "null.html"}) {
        SCOPED_TRACE(source);
        expect_ended(dorvane(source, "out.css"), 3,
                     std::string("error: can't read ") + source + "\n");
        EXPECT_FALSE(exists("out.css"));
    }
}

TEST_F(cli, DestinationThatCannotBeOpened) {
    write("style.css", padded_css);
    fs::create_directory(at("outdir"));
    // A FIFO that nobody reads: opening it must not wait for a reader.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    for (const char* destination : {"missing/out.css", "outdir", "pipe"}) {
        SCOPED_TRACE(destination);
        expect_ended(dorvane("style.css", destination), 4,
                     std::string("error: can't write ") + destination + "\n");
        EXPECT_EQ(contents("style.css"), padded_css);
    }
    EXPECT_TRUE(fs::is_directory(at("outdir")));
    EXPECT_TRUE(fs::is_empty(at("outdir")));
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
}

TEST_F(cli, FifoWithAReaderAsDestinationGetsTheResult) {
    write("style.css", padded_css);
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    // Open for reading and writing, this end reads without waiting for the program.
    int reader = open(at("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    expect_ended(dorvane("style.css", "pipe"), 0, padded_css_line);
    char received[8] = {};
    EXPECT_EQ(read(reader, received, sizeof received), 1);
    EXPECT_STREQ(received, "a");
    close(reader);
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
}

TEST_F(cli, DevicesAsDestinationAreWrittenAndNeverRemoved) {
    write("style.css", padded_css);
    struct Case {
        const char* device;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"/dev/full", 4, padded_css_line + "error: can't write /dev/full\n"},
        {"/dev/null", 0, padded_css_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        expect_ended(dorvane("style.css", c.device), c.status, c.err);
        EXPECT_TRUE(fs::is_character_file(c.device));
        EXPECT_EQ(contents("style.css"), padded_css);
    }
}

TEST_F(cli, StatisticsLine) {
    const std::string script = "var  answer = 42;  // kept as written\n";
    struct Case {
        const char* source;
        std::string text;
        std::string result;
        std::string err;
    };
    const Case cases[] = {
        {"a.css", std::string(350, 'a') + std::string(150, ' '), std::string(350, 'a'),
         "500 - 150 => 350 bytes (70%)\n"},
        {"b.css", padded_css, "a", padded_css_line},
        // 1.5% and 12.5% are exact halves: printf rounds them to even.
        {"c.css", "abc" + std::string(197, ' '), "abc", "200 - 197 => 3 bytes ( 2%)\n"},
        {"d.css", std::string(25, 'a') + std::string(175, ' '), std::string(25, 'a'),
         "200 - 175 => 25 bytes (12%)\n"},
        {"e.js", script + std::string(123 - script.size(), ' '),
         script + std::string(123 - script.size(), ' '), "123 - 0 => 123 bytes (100%)\n"},
        {"empty.css", "", "", "0 - 0 => 0 bytes (100%)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write(c.source, c.text);
        expect_ended(dorvane(c.source, "out"), 0, c.err);
        EXPECT_EQ(contents("out"), c.result);
    }
}

TEST_F(cli, SameFileAsDestinationIsMinifiedInPlace) {
    // The same file however it is named. The result replaces the file under the name given, so a
    // second hard link keeps the old bytes.
    struct Case {
        const char* destination;
        std::string style;
        std::string alias;
    };
    const Case cases[] = {
        {"style.css", "a", "a"},
        {"./style.css", "a", "a"},
        {"alias.css", padded_css, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        write("style.css", padded_css);
        fs::remove(at("alias.css"));
        if (std::string(c.destination) == "alias.css") {
            fs::create_hard_link(at("style.css"), at("alias.css"));
        } else {
            fs::create_symlink("style.css", at("alias.css"));
        }
        expect_ended(dorvane("style.css", c.destination), 0, padded_css_line);
        EXPECT_EQ(contents("style.css"), c.style);
        EXPECT_EQ(contents("alias.css"), c.alias);
        EXPECT_EQ(files(), (std::set<std::string>{"style.css", "alias.css"}));
    }
}

// Writes stop at 4 KiB, well inside the results below.
const Conditions small_files = {.file_size = 4096};

TEST_F(cli, WriteFailingPartwayRemovesThePartialFile) {
    const std::string script(64 * 1024, 'x');
    write("app.js", script);
    expect_ended(dorvane("app.js", "out.js", small_files), 4,
                 "65536 - 0 => 65536 bytes (100%)\nerror: can't write out.js\n");
    EXPECT_FALSE(exists("out.js"));
    EXPECT_EQ(contents("app.js"), script);
}

TEST_F(cli, WriteFailingPartwayInPlaceKeepsTheSource) {
    std::string sheet;
    while (sheet.size() < 64 * 1024)
        sheet += "a  {  color :  red ;  }\n/* rule */\n";
    const std::string result = minified(Kind::css, sheet);
    // The result must be longer than the limit and differ from the source within it, so that
    // bytes left unrestored would show.
    ASSERT_GT(result.size(), small_files.file_size);
    ASSERT_NE(result.substr(0, small_files.file_size), sheet.substr(0, small_files.file_size));
    write("style.css", sheet);
    Outcome outcome = dorvane("style.css", "style.css", small_files);
    EXPECT_EQ(outcome.status, 4);
    EXPECT_EQ(outcome.out, "");
    // The statistics line, then the failure.
    std::string statistics = outcome.err.substr(0, outcome.err.find('\n') + 1);
    EXPECT_TRUE(statistics.starts_with(statistics_prefix(sheet.size(), result.size())))
        << outcome.err;
    EXPECT_EQ(outcome.err, statistics + "error: can't write style.css\n");
    EXPECT_EQ(contents("style.css"), sheet);
}

// A 64 MiB source: a program limited to half that cannot hold it; one limited to one and a
// half times that holds the source but not a second buffer as large.
constexpr size_t huge = 64 * mib;

TEST_F(cli, SourceTooLargeForMemory) {
    int fd = open(at("huge.js").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(huge)), 0);
    close(fd);
    expect_ended(dorvane("huge.js", "out.js", {.address_space = huge / 2}), 5,
                 "error: could not allocate memory\n");
    EXPECT_FALSE(exists("out.js"));
}

TEST_F(cli, ResultTooLargeForMemoryLeavesTheSourceInPlace) {
    const std::string script(huge, 'a');  // no NUL, so all of it is text
    write("huge.js", script);
    expect_ended(dorvane("huge.js", "huge.js", {.address_space = huge + huge / 2}), 5,
                 "error: could not allocate memory\n");
    EXPECT_TRUE(contents("huge.js") == script) << "the source was changed";
}

// A stylesheet of at least SIZE bytes that minifies to about half of that. At the default
// 200 KiB both of the program's buffers are large allocations for the fault injector, and a
// result written over the source in place differs from it at its first byte.
std::string large_sheet(size_t size = 200 * 1024) {
    std::string sheet;
    while (sheet.size() < size)
        sheet += " a  {  color :  red ;  }\n";
    return sheet;
}

// Past the size from which the program maps a source rather than reading it.
constexpr size_t kMappedSize = size_t{3} << 20;

// The program with one fault injected by tests/faults/fault_injection.c, concerning FILE.
Conditions injected(const std::string& fault, const fs::path& file = "") {
    return {.environment = {std::string("LD_PRELOAD=") + DORVANE_FAULT_INJECTION,
                            "DORVANE_FAULT=" + fault, "DORVANE_FAULT_FILE=" + file.string()}};
}

// Read into memory or mapped (where pages cut from the file fault while the pass reads them).
TEST_F(cli, SourceChangingBetweenItsCheckAndItsRead) {
    for (size_t size : {size_t{200} * 1024, kMappedSize}) {
        SCOPED_TRACE(size);
        const std::string sheet = large_sheet(size);
        // Cut short after its size was taken, the source is refused and nothing is written.
        write("style.css", sheet);
        expect_ended(dorvane("style.css", "out.css", injected("source-shrinks", at("style.css"))),
                     3, "error: can't read style.css\n");
        EXPECT_EQ(files(), std::set<std::string>{"style.css"});
        // Unlinked once it is open, it is still read whole through the open descriptor.
        write("style.css", sheet);
        std::string result = minified(Kind::css, sheet);
        Outcome outcome =
            dorvane("style.css", "out.css", injected("source-vanishes", at("style.css")));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(outcome.err.starts_with(statistics_prefix(sheet.size(), result.size())))
            << outcome.err;
        EXPECT_EQ(files(), std::set<std::string>{"out.css"});
        EXPECT_TRUE(contents("out.css") == result);
        fs::remove(at("out.css"));
    }
}

// A mapped source ends where the file does, whether that is inside a page or on its boundary
// (where no byte of the file's last page follows the text), and minifying one in place reads
// the old file to its end while the new one replaces it.
TEST_F(cli, MappedSourcesEndWithTheFile) {
    for (size_t size : {kMappedSize, kMappedSize + 1, kMappedSize + 4095, kMappedSize + 4096}) {
        SCOPED_TRACE(size);
        std::string page = large_sheet(size);
        page.resize(size - 8);
        page += "<p>  a  ";  // whitespace to the very end, the last bytes the pass reads
        for (bool in_place : {false, true}) {
            write("page.html", page);
            const char* destination = in_place ? "page.html" : "out.html";
            Outcome outcome = dorvane("page.html", destination);
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_TRUE(contents(destination) == minified(Kind::html, page));
        }
    }
}

// Each failure that the C library or the kernel can report, with the destination a separate
// file that already holds older content.
TEST_F(cli, SystemFailuresLeaveTheFilesAsDocumented) {
    const std::string sheet = large_sheet();
    const std::string result = minified(Kind::css, sheet);
    const std::string statistics = statistics_prefix(sheet.size(), result.size());
    const std::string older = "older content";
    struct Case {
        std::string fault;
        const char* file;  // the file the fault concerns
        int status;
        std::string message;
        bool statistics_first;  // the run got as far as the statistics line
        std::set<std::string> left;
    };
    const std::set<std::string> both = {"style.css", "out.css"};
    const Case cases[] = {
        {"read-fails", "style.css", 3, "error: can't read style.css\n", false, both},
        {"allocation:1", "", 5, "error: could not allocate memory\n", false, both},
        {"allocation:2", "", 5, "error: could not allocate memory\n", false, both},
        {"fsync-fails", "", 4, "error: can't write out.css\n", true, both},
        {"close-fails", "", 4, "error: can't write out.css\n", true, both},
        {"rename-fails", "out.css", 4, "error: can't write out.css\n", true, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        write("style.css", sheet);
        write("out.css", older);
        Outcome outcome = dorvane("style.css", "out.css", injected(c.fault, at(c.file)));
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        std::string err = outcome.err;
        if (c.statistics_first) {
            EXPECT_TRUE(err.starts_with(statistics)) << err;
            err.erase(0, err.find('\n') + 1);
        }
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(files(), c.left);
        EXPECT_EQ(contents("style.css"), sheet);
        if (c.left.contains("out.css")) {
            EXPECT_EQ(contents("out.css"), older);
        }
    }
}

// Minifying in place, every failure leaves the source as it was and no other file behind.
TEST_F(cli, InPlaceFailuresKeepTheSource) {
    const std::string sheet = large_sheet();
    const std::string result = minified(Kind::css, sheet);
    ASSERT_NE(result.substr(0, 16), sheet.substr(0, 16));
    struct Case {
        std::string fault;
        int status;
        std::string message;
        bool statistics_first;
    };
    const Case cases[] = {
        {"read-fails", 3, "error: can't read style.css\n", false},
        {"allocation:1", 5, "error: could not allocate memory\n", false},
        {"allocation:2", 5, "error: could not allocate memory\n", false},
        // The result is written in full before these fail.
        {"fsync-fails", 4, "error: can't write style.css\n", true},
        {"close-fails", 4, "error: can't write style.css\n", true},
        {"rename-fails", 4, "error: can't write style.css\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        write("style.css", sheet);
        Outcome outcome = dorvane("style.css", "style.css", injected(c.fault, at("style.css")));
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        std::string err = outcome.err;
        if (c.statistics_first) {
            EXPECT_TRUE(err.starts_with(statistics_prefix(sheet.size(), result.size()))) << err;
            err.erase(0, err.find('\n') + 1);
        }
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(files(), std::set<std::string>{"style.css"});
        EXPECT_TRUE(contents("style.css") == sheet) << "the source was changed";
    }
}

// Killed at each step of writing the result, the program leaves the destination with its old
// bytes (before the rename) or the whole result (after it), and nothing else under its name.
TEST_F(cli, KillAtEachWriteStepLeavesOldOrWholeDestination) {
    const std::string sheet = large_sheet();
    const std::string result = minified(Kind::css, sheet);
    const std::string older = "older content";
    struct Case {
        const char* fault;
        bool replaced;
    };
    const Case cases[] = {
        {"kill-before:mkostemp", false}, {"kill-after:mkostemp", false},
        {"kill-before:write", false},    {"kill-after:write", false},  // halfway through
        {"kill-before:fchmod", false},   {"kill-before:fsync", false},
        {"kill-after:fsync", false},     {"kill-after:close", false},
        {"kill-before:rename", false},   {"kill-after:rename", true},
    };
    for (bool in_place : {false, true}) {
        const std::string destination = in_place ? "style.css" : "out.css";
        const std::string before = in_place ? sheet : older;
        for (const Case& c : cases) {
            SCOPED_TRACE(destination + " " + c.fault);
            for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
                fs::remove(entry.path());
            write("style.css", sheet);
            if (!in_place) write("out.css", older);
            Outcome outcome = dorvane("style.css", destination, injected(c.fault));
            EXPECT_EQ(outcome.status, -1) << "not killed: " << outcome.err;
            EXPECT_TRUE(contents(destination) == (c.replaced ? result : before));
            EXPECT_TRUE(contents("style.css") == (in_place && c.replaced ? result : sheet));
        }
    }
}

// An existing destination keeps its mode (and its owner, where the run may give it one); a new
// one gets 0666 under the umask, like any created file. A link stays a link to its replaced
// target.
TEST_F(cli, ReplacedDestinationKeepsModeOwnerAndLinks) {
    write("style.css", padded_css);
    write("kept.css", "older");
    ASSERT_EQ(chmod(at("kept.css").c_str(), 0640), 0);
    bool privileged = geteuid() == 0;
    if (privileged) {
        ASSERT_EQ(chown(at("kept.css").c_str(), 4321, 8765), 0);
    }
    expect_ended(dorvane("style.css", "kept.css"), 0, padded_css_line);
    struct stat st;
    ASSERT_EQ(stat(at("kept.css").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (privileged) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    EXPECT_EQ(contents("kept.css"), "a");

    mode_t mask = umask(022);
    umask(mask);
    expect_ended(dorvane("style.css", "new.css"), 0, padded_css_line);
    ASSERT_EQ(stat(at("new.css").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

    fs::create_directory(at("real"));
    write("real/target.css", "older");
    fs::create_symlink("real/target.css", at("link.css"));
    fs::create_symlink("real/absent.css", at("dangling.css"));
    for (const char* link : {"link.css", "dangling.css"}) {
        SCOPED_TRACE(link);
        expect_ended(dorvane("style.css", link), 0, padded_css_line);
        EXPECT_TRUE(fs::is_symlink(at(link)));
        EXPECT_EQ(contents(link), "a");
    }
    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(at("real")))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"target.css", "absent.css"}));
}

// A reader that stops early: the write fails with status 4 and its message, instead of the
// program dying of SIGPIPE without a word.
TEST_F(cli, FifoWhoseReaderLeavesIsAWriteFailure) {
    const std::string sheet = large_sheet() + large_sheet() + large_sheet();
    const std::string result = minified(Kind::css, sheet);
    // More than a pipe holds, so the program is still writing when the reader goes.
    ASSERT_GT(result.size(), size_t{128} * 1024);
    write("style.css", sheet);
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    // Close-on-exec, or the program would hold a reader itself.
    int reader = open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Reads the first bytes once they come (the program has the pipe open then) and leaves.
    std::thread leaving_reader([reader] {
        struct pollfd ready = {reader, POLLIN, 0};
        char some[16];
        if (poll(&ready, 1, 120'000) == 1) (void)!read(reader, some, sizeof some);
        close(reader);
    });
    Outcome outcome = dorvane("style.css", "pipe");
    leaving_reader.join();
    EXPECT_EQ(outcome.status, 4);
    EXPECT_TRUE(outcome.err.starts_with(statistics_prefix(sheet.size(), result.size())))
        << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with(")\nerror: can't write pipe\n")) << outcome.err;
}

TEST_F(cli, HelpAndVersionOnStandardOutput) {
    write("a.css", "a { }");
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
        // Anywhere among the arguments, before a "--".
        for (const std::vector<std::string>& argv :
             {std::vector<std::string>{"dorvane", option},
              std::vector<std::string>{"dorvane", "a.css", option, "b.css"}}) {
            SCOPED_TRACE(std::string(option) + " among " + std::to_string(argv.size()));
            Outcome outcome = run(argv);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.err, "");
            if (option[1] == 'V' || option[2] == 'v') {
                EXPECT_EQ(outcome.out, "dorvane 1.0.1\n");
            } else {
                EXPECT_TRUE(outcome.out.starts_with("usage: " + program_name() +
                                                    " [OPTION]... SOURCE DESTINATION\n"));
                for (const char* named : {"--type=TYPE", "--version", "dorvane(1)"})
                    EXPECT_NE(outcome.out.find(named), std::string::npos) << named;
            }
            EXPECT_FALSE(exists("b.css"));
        }
    }
    Outcome full = run({"dorvane", "--help"}, {.output_path = "/dev/full"});
    EXPECT_EQ(full.status, 4);
    EXPECT_EQ(full.err, "error: can't write standard output\n");
}

// Anything else that starts with '-' is a usage error that names it; no file is touched.
TEST_F(cli, UnknownOptionsAndTypesAreUsageErrors) {
    write("a.css", "a { }");
    struct Case {
        std::vector<std::string> argv;
        std::string message;
    };
    const std::string unknown = "error: unknown option ";
    const std::string type_rule = ": the type must be html, css or js, as in --type=css\n";
    const Case cases[] = {
        {{"dorvane", "-x.css", "b.css"}, unknown + "-x.css\n"},
        {{"dorvane", "a.css", "b.css", "--verbose"}, unknown + "--verbose\n"},
        {{"dorvane", "--help=me", "a.css", "b.css"}, unknown + "--help=me\n"},
        {{"dorvane", "--typ=css", "a.css", "b.css"}, unknown + "--typ=css\n"},
        {{"dorvane", "--type=xml", "a.css", "b.css"}, "error: --type=xml" + type_rule},
        {{"dorvane", "--type=", "a.css", "b.css"}, "error: --type=" + type_rule},
        {{"dorvane", "--type", "a.css", "b.css"}, "error: --type" + type_rule},
        // Options end at "--": after it, everything is a file, and three files are too many.
        {{"dorvane", "--", "a.css", "b.css", "--help"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1] + " " + c.argv.back());
        expect_ended(run(c.argv), 1, c.message + usage(program_name()));
        EXPECT_EQ(files(), std::set<std::string>{"a.css"});
    }
}

// --type chooses the minifier whatever the extension; "--" lets a file name start with '-'.
TEST_F(cli, TypeOptionAndEndOfOptions) {
    const std::string sample = "<p>  a  {  color : red ;  }  /* c */  </p>  \n";
    struct Case {
        std::vector<std::string> argv;
        const char* source;
        Kind kind;
    };
    const Case cases[] = {
        {{"dorvane", "--type=css", "notes.txt", "out"}, "notes.txt", Kind::css},
        {{"dorvane", "page.css", "out", "--type=HTML"}, "page.css", Kind::html},
        {{"dorvane", "--type=js", "--", "-page.html", "out"}, "-page.html", Kind::js},
        {{"dorvane", "--", "-x.css", "out"}, "-x.css", Kind::css},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write(c.source, sample);
        std::string expected = minified(c.kind, sample);
        Outcome outcome = run(c.argv);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(outcome.err.starts_with(statistics_prefix(sample.size(), expected.size())))
            << outcome.err;
        EXPECT_EQ(contents("out"), expected);
    }
}

std::string script_tokens(const std::string& text, int goal) {
    std::vector<char> out(text.size() + 1);
    return std::string(out.data(), minify_js_tokens(text.c_str(), out.data(), text.size(), goal));
}

// --minify-js sends .js through the token pass and .mjs through it as a module; without it a
// script is copied and .mjs is no type.
TEST_F(cli, MinifyJsOptionMinifiesScriptsAndModules) {
    const std::string script = "var  x = 1 ;  // note\nx = 1 <!-- old browsers\n";
    write("app.js", script);
    write("lib.mjs", script);
    expect_ended(run({"dorvane", "app.js", "copy.js"}), 0,
                 statistics_prefix(script.size(), script.size()) + "100%)\n");
    EXPECT_EQ(contents("copy.js"), script);
    EXPECT_EQ(run({"dorvane", "lib.mjs", "out.mjs"}).status, 2);
    struct Case {
        std::vector<std::string> argv;
        std::string expected;
    };
    const Case cases[] = {
        {{"dorvane", "--minify-js", "app.js", "out"}, "var x=1;x=1"},
        {{"dorvane", "lib.mjs", "out", "--minify-js"}, "var x=1;x=1<!--old browsers"},
        {{"dorvane", "--minify-js", "--type=mjs", "app.js", "out"}, "var x=1;x=1<!--old browsers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1] + " " + c.argv[2]);
        EXPECT_EQ(
            script_tokens(script, c.argv[2] == "app.js" ? DORVANE_JS_SCRIPT : DORVANE_JS_MODULE),
            c.expected);
        Outcome outcome = run(c.argv);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(contents("out"), c.expected);
    }
}

// Under --minify-js a page's classic scripts and modules go through the token pass; data
// blocks, src scripts and a script whose rewrite a browser would end elsewhere keep their text.
// Without the option the page is minify_html's, scripts as written.
TEST_F(cli, MinifyJsOptionMinifiesInlineScripts) {
    struct Case {
        std::string page;
        std::string expected;
    };
    const Case cases[] = {
        {"<p>  a  </p>\n<script>\n  var a = 1 ;  // one\n</script>",
         "<p>a </p>\n<script>var a=1;</script>"},
        {"<script type=module>\n  import x from \"./x.js\" ;\n  x ( ) ;\n</script>",
         "<script type=module>import x from\"./x.js\";x();</script>"},
        {"<script type=application/json>  { \"a\" :  1 }  </script>",
         "<script type=application/json>  { \"a\" :  1 }  </script>"},
        {"<script type=text/x-template>  <p>  {{ a }}  </p>  </script>",
         "<script type=text/x-template>  <p>  {{ a }}  </p>  </script>"},
        {"<script src=app.js>  a  +  b  </script>", "<script src=app.js>  a  +  b  </script>"},
        // The old hiding of a script from browsers without scripting: without its "<!--" comment
        // the string's "</script>" would end the element.
        {"<script>\n<!--\ndocument.write(\"<script src=old.js></script>\");\n// -->\n</script>",
         "<script>\n<!--\ndocument.write(\"<script src=old.js></script>\");\n// -->\n</script>"},
        // Gaps that would make a "<!--" or "</script" stay.
        {"<script>x = a < !--b;\ny = a < /script/.test(s);</script>",
         "<script>x=a< !--b;y=a< /script/.test(s);</script>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        write("page.html", c.page);
        Outcome outcome = run({"dorvane", "--minify-js", "page.html", "out.html"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(contents("out.html"), c.expected);
        outcome = run({"dorvane", "page.html", "out.html"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(contents("out.html"), minified(Kind::html, c.page));
    }
}

// "-" is standard input as SOURCE and standard output as DESTINATION; standard output is written
// after what it already holds, never truncated, also when named /dev/stdout.
TEST_F(cli, StandardInputAndOutput) {
    const std::string sheet = large_sheet();  // more than one read of a pipe's worth
    const std::string result = minified(Kind::css, sheet);
    const std::string statistics = statistics_prefix(sheet.size(), result.size());
    write("style.css", sheet);
    struct Case {
        std::vector<std::string> argv;
        std::string input;
    };
    const Case cases[] = {
        {{"dorvane", "--type=css", "-", "out.css"}, sheet},
        {{"dorvane", "style.css", "-"}, ""},
        {{"dorvane", "style.css", "/dev/stdout"}, ""},
        {{"dorvane", "-", "--type=css", "-"}, sheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1] + " " + c.argv.back());
        fs::remove(at("out.css"));
        Outcome outcome = run(c.argv, {.input = c.input, .output_before = "first\n"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(outcome.err.starts_with(statistics)) << outcome.err;
        bool to_output = c.argv.back() != "out.css";
        EXPECT_TRUE(outcome.out == (to_output ? "first\n" + result : "first\n"));
        if (!to_output) {
            EXPECT_TRUE(contents("out.css") == result);
        }
        EXPECT_FALSE(exists("-"));
    }
    // Standard input has no extension: without --type its type is unknown.
    expect_ended(run({"dorvane", "-", "out.css"}, {.input = sheet}), 2,
                 unsupported("standard input"));
    EXPECT_FALSE(exists("out.css"));
}

// A source holding a NUL byte is not text this program reads (UTF-16, or binary): it is refused
// before anything is written, whether it comes from a file or from standard input.
TEST_F(cli, SourceHoldingANulIsRefused) {
    // "a{}" in UTF-16, as a text editor saves it: a byte-order mark, then two bytes a character.
    const std::string utf16(
        "\xff\xfe"
        "a\0{\0}\0\n\0",
        10);
    const std::string nul_late = large_sheet() + std::string(1, '\0');
    const std::string nul_mapped = large_sheet(kMappedSize) + std::string(1, '\0') + "a{}";
    const std::string older = "older content";
    struct Case {
        std::vector<std::string> argv;
        std::string source;  // the file's bytes, or standard input's
        std::string named;
    };
    const Case cases[] = {
        {{"dorvane", "utf16.css", "out.css"}, utf16, "utf16.css"},
        {{"dorvane", "late.css", "out.css"}, nul_late, "late.css"},
        {{"dorvane", "late.css", "late.css"}, nul_late, "late.css"},
        {{"dorvane", "mapped.css", "out.css"}, nul_mapped, "mapped.css"},
        {{"dorvane", "--type=html", "-", "out.css"}, utf16, "standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        write("out.css", older);
        bool from_input = c.argv[2] == "-";
        if (!from_input) write(c.argv[1], c.source);
        Outcome outcome = run(c.argv, {.input = from_input ? c.source : ""});
        expect_ended(outcome, 3,
                     "error: can't read " + c.named +
                         ": it holds a NUL byte (UTF-16 or binary, not text)\n");
        EXPECT_EQ(contents("out.css"), older);
        if (!from_input) {
            EXPECT_TRUE(contents(c.argv[1]) == c.source);
        }
    }
}

// A sparse source of 2 GiB and one byte: past every 32-bit size, and more than one read(2)
// returns. Its text is the one byte before the first NUL.
TEST_F(cli, SourceOfTwoGibibytesIsReadWhole) {
    int fd = open(at("huge.css").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "a", 1), 1);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>((size_t{2} << 30) + 1)), 0);
    close(fd);
    // The holes read as NUL bytes, so the source is refused, but only once all of it is in: a
    // read that stopped short would say so without naming the NUL.
    write("out.css", "older");
    expect_ended(dorvane("huge.css", "out.css"), 3,
                 "error: can't read huge.css: it holds a NUL byte (UTF-16 or binary, not text)\n");
    EXPECT_EQ(contents("out.css"), "older");
}

// --- Whole sites: SOURCE and DESTINATION folders ---------------------------------------------

// The minifier a site run uses for a file, by its extension in any letter case; none for a file
// it copies as it is.
std::optional<Kind> kind_of(const fs::path& name) {
    std::string extension = name.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".html") return Kind::html;
    if (extension == ".css") return Kind::css;
    if (extension == ".js") return Kind::js;
    return std::nullopt;
}

// What a site run must leave for one file of the source: the one-file result for a type that is
// minified, the same bytes for any other.
std::string expected_for(const fs::path& name, const std::string& bytes) {
    std::optional<Kind> kind = kind_of(name);
    return kind ? minified(*kind, bytes) : bytes;
}

struct Tree {
    std::map<std::string, std::string> files;  // path below the root: bytes
    std::map<std::string, std::string> links;  // path below the root: target
    std::set<std::string> folders;
    std::set<std::string> temporary;  // names a run writes under before renaming
};

std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Everything below ROOT, links not followed.
Tree tree_at(const fs::path& root) {
    Tree tree;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::end(entry); ++entry) {
        std::string below = fs::relative(entry->path(), root).string();
        if (entry->path().filename().string().starts_with(".dorvane-"))
            tree.temporary.insert(below);
        if (entry->is_symlink()) {
            tree.links[below] = fs::read_symlink(entry->path()).string();
        } else if (entry->is_directory()) {
            tree.folders.insert(below);
        } else if (entry->is_regular_file()) {
            tree.files[below] = file_bytes(entry->path());
        }
    }
    return tree;
}

// The tree a run must make of SOURCE: its files as expected_for has them.
Tree expected_tree(const Tree& source) {
    Tree tree = source;
    for (auto& [path, bytes] : tree.files)
        bytes = expected_for(path, bytes);
    return tree;
}

// The summary line a run of SOURCE prints.
std::string summary_for(const Tree& source) {
    size_t files = 0, copied = 0, in = 0, out = 0;
    for (const auto& [path, bytes] : source.files) {
        if (!kind_of(path)) {
            copied += 1;
            continue;
        }
        files += 1;
        in += bytes.size();
        out += expected_for(path, bytes).size();
    }
    // The percentage as the one-file line has it: single precision, printf's rounding.
    char percent[8];
    snprintf(percent, sizeof percent, "%2.0f",
             static_cast<double>(static_cast<float>(out) * 100.0f / static_cast<float>(in)));
    return std::to_string(files) + " files: " + statistics_prefix(in, out) + percent + "%), " +
           std::to_string(copied) + " copied\n";
}

class cli_site : public cli {
  protected:
    // A small site with every kind of member: pages, sheets and scripts in any letter case, files
    // copied as they are (an image with NUL bytes, a source map, ".htm", a name with a dot only
    // in its folder), nested and empty folders, a read-only folder, a private file, links inside,
    // outward and in a cycle, and a FIFO.
    void make_site() const {
        fs::create_directories(at("site/css/theme"));
        fs::create_directories(at("site/docs.old"));
        fs::create_directories(at("site/empty"));
        fs::create_directories(at("site/locked"));
        write("site/index.html", "<html>\n  <body>\n    <p>  Hello ,   world  </p>\n  </body>\n");
        write("site/css/Site.CSS", "a  {  color : black ;  margin : 0px ; }\n/* note */\n");
        write("site/css/theme/dark.css", large_sheet());
        write("site/app.JS", "var  x = 1 ;  // kept\n");
        write("site/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        write("site/app.js.map", "{\"version\": 3}\n");
        write("site/old.htm", "<p>  kept  as  is  </p>\n");
        write("site/docs.old/README", "plain   text\n");
        write("site/private.css", "b  {  }\n");
        ASSERT_EQ(chmod(at("site/private.css").c_str(), 0600), 0);
        write("site/locked/inner.css", "i  {  }\n");
        ASSERT_EQ(chmod(at("site/locked").c_str(), 0555), 0);
        fs::create_symlink("Site.CSS", at("site/css/alias.css"));
        fs::create_symlink("/etc", at("site/outward"));
        fs::create_symlink(".", at("site/css/loop"));
        ASSERT_EQ(mkfifo(at("site/pipe").c_str(), 0600), 0);
    }

    void TearDown() override {
        // A read-only folder must be writable again to be removed.
        for (const char* locked : {"site/locked", "out/locked"})
            chmod(at(locked).c_str(), 0755);
        cli::TearDown();
    }

    mode_t mode_of(const std::string& name) const {
        struct stat st;
        EXPECT_EQ(lstat(at(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }
};

// True once a file is in place below ROOT under its final name; ROOT may not exist yet, and
// changes while it is read.
bool holds_a_final_file(const fs::path& root) {
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, error); entry != fs::end(entry);
         entry.increment(error)) {
        bool temporary = entry->path().filename().string().starts_with(".dorvane-");
        if (!temporary && entry->is_regular_file(error)) return true;
    }
    return false;
}

mode_t current_umask() {
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

const std::string skipped_pipe = "warning: skipped site/pipe: not a file, folder or link\n";

TEST_F(cli_site, MirrorsTheTreeOnAnyNumberOfThreads) {
    make_site();
    const Tree source = tree_at(at("site"));
    const Tree expected = expected_tree(source);
    const mode_t mask = current_umask();
    const mode_t page_mode = mode_of("site/index.html");
    for (const char* jobs : {"", "1", "3"}) {
        SCOPED_TRACE(std::string("DORVANE_JOBS=") + jobs);
        chmod(at("out/locked").c_str(), 0755);
        fs::remove_all(at("out"));
        Conditions conditions;
        if (jobs[0] != '\0') conditions.environment.push_back(std::string("DORVANE_JOBS=") + jobs);
        expect_ended(run({"dorvane", "site", "out"}, conditions), 0,
                     skipped_pipe + summary_for(source));
        Tree made = tree_at(at("out"));
        EXPECT_EQ(made.folders, expected.folders);
        EXPECT_EQ(made.links, expected.links);
        EXPECT_TRUE(made.temporary.empty());
        EXPECT_EQ(made.files.size(), expected.files.size());
        for (const auto& [path, bytes] : expected.files)
            EXPECT_TRUE(made.files[path] == bytes) << path;
        EXPECT_EQ(mode_of("out/private.css"), 0600 & ~mask);
        EXPECT_EQ(mode_of("out/locked"), 0555 & ~mask);
        EXPECT_EQ(mode_of("out/index.html"), page_mode & ~mask);
    }
}

// Site mode passes --minify-js on to every script, module and page.
TEST_F(cli_site, MinifyJsReachesEveryScript) {
    const std::string script = "f ( a ,  b ) ;  /* call */\n";
    const std::string page = "<p>  a  </p>\n<script>  f ( a ,  b ) ;  </script>\n";
    fs::create_directories(at("site/deep"));
    write("site/app.js", script);
    write("site/deep/lib.mjs", script);
    write("site/index.html", page);
    Outcome outcome = run({"dorvane", "--minify-js", "site", "out"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(contents("out/app.js"), "f(a,b);");
    EXPECT_EQ(contents("out/deep/lib.mjs"), "f(a,b);");
    EXPECT_EQ(contents("out/index.html"), "<p>a </p>\n<script>f(a,b);</script>\n");
}

TEST_F(cli_site, InPlaceChangesOnlyTheMinifiedFiles) {
    make_site();
    const Tree source = tree_at(at("site"));
    const Tree expected = expected_tree(source);
    struct stat copied_before;
    ASSERT_EQ(stat(at("site/logo.png").c_str(), &copied_before), 0);
    // The same folder, however it is spelled.
    Outcome outcome = run({"dorvane", "site", "./site/../site/"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with(skipped_pipe + "6 files: ")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("%), 0 copied\n")) << outcome.err;
    Tree made = tree_at(at("site"));
    EXPECT_EQ(made.links, source.links);
    EXPECT_TRUE(made.temporary.empty());
    for (const auto& [path, bytes] : expected.files)
        EXPECT_TRUE(made.files[path] == bytes) << path;
    EXPECT_EQ(mode_of("site/private.css"), 0600u);  // kept, whatever the umask
    struct stat copied_after;
    ASSERT_EQ(stat(at("site/logo.png").c_str(), &copied_after), 0);
    EXPECT_EQ(copied_after.st_ino, copied_before.st_ino)
        << "a file that is not minified was replaced";
    EXPECT_TRUE(fs::is_fifo(at("site/pipe")));
}

// Refused before anything is written.
TEST_F(cli_site, RefusedSiteRuns) {
    fs::create_directories(at("site/sub"));
    write("site/a.css", "a  { }");
    write("file.txt", "not a folder");
    fs::create_directory_symlink("site", at("alias"));
    const std::string nested =
        " lie one inside the other: give two separate folders, or one "
        "folder twice to minify it in place\n";
    struct Case {
        std::vector<std::string> argv;
        std::string jobs;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"dorvane", "site", "site/out"}, "", 1, "error: site and site/out" + nested},
        {{"dorvane", "site", "alias/sub/new/out"},
         "",
         1,
         "error: site and alias/sub/new/out" + nested},
        {{"dorvane", "site/sub", "site"}, "", 1, "error: site/sub and site" + nested},
        {{"dorvane", "--type=css", "site", "out"},
         "",
         1,
         "error: --type=css: a folder's files are typed by their extensions\n"},
        {{"dorvane", "site", "out"},
         "0",
         1,
         "error: DORVANE_JOBS=0: the number of threads must be 1 to 4096\n"},
        {{"dorvane", "site", "out"},
         "2x",
         1,
         "error: DORVANE_JOBS=2x: the number of threads must be 1 to 4096\n"},
        {{"dorvane", "site", "file.txt"}, "", 4, "error: can't write file.txt\n"},
        {{"dorvane", "site", "-"}, "", 4, "error: can't write standard output\n"},
    };
    const Tree before = tree_at(folder_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[c.argv.size() - 2] + " " + c.argv.back() + " " + c.jobs);
        Conditions conditions;
        if (!c.jobs.empty()) conditions.environment.push_back("DORVANE_JOBS=" + c.jobs);
        expect_ended(run(c.argv, conditions), c.status, c.message);
        Tree after = tree_at(folder_);
        EXPECT_EQ(after.folders, before.folders);
        EXPECT_EQ(after.files, before.files);
    }
}

// Killed at any moment, a run leaves under each final name nothing or the complete file.
TEST_F(cli_site, KilledMidRunLeavesNoPartialFile) {
    fs::create_directories(at("site/a"));
    fs::create_directories(at("site/b"));
    std::string sheet;
    while (sheet.size() < 4 * mib)
        sheet += " a  {  color :  red ;  }\n";
    for (size_t k = 0; k < 24; ++k) {
        std::string name = (k % 2 != 0 ? "site/a/" : "site/b/") + std::to_string(k);
        write(name + ".css", sheet.substr(0, sheet.size() - k * 4096));
        write(name + ".bin", sheet.substr(0, sheet.size() / 2 + k));
    }
    const Tree expected = expected_tree(tree_at(at("site")));
    std::vector<std::string> words = wrapper_words();
    words.insert(words.end(), {DORVANE_PROGRAM, "site", "out"});
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder_.c_str()) != 0) _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Killed as soon as the first file is in place, while the other threads are mid-file.
    for (int waited_ms = 0; waited_ms < 120'000 && !holds_a_final_file(at("out")); ++waited_ms) {
        struct timespec pause = {0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << "the run ended before it was killed";
    Tree made = tree_at(at("out"));
    EXPECT_FALSE(made.files.empty());
    for (const auto& [path, bytes] : made.files) {
        if (made.temporary.contains(path)) continue;
        EXPECT_TRUE(bytes == expected.files.at(path)) << path << " is partial";
    }
}

// Lines of TEXT, in any order: the threads of a run report failures as they meet them.
std::multiset<std::string> lines_of(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.insert(line);
    return lines;
}

// Site runs under the fault injector, which a ThreadSanitizer build cannot preload (both replace
// the allocator).
class cli_site_faults : public cli_site {};

// A failing member is reported with the one-file message and left out; the others are written,
// and the status is that of the first failure in the run's order (largest files first).
TEST_F(cli_site_faults, EachFailingMemberIsReportedAndTheRestWritten) {
    // Made again for each case: one of them removes a member.
    auto plant_site = [this] {
        fs::create_directories(at("site/sub"));
        write("site/big.css", large_sheet());
        write("site/big.bin", std::string(64 * 1024, 'b'));
        write("site/small.css", "s  {  }");
        write("site/sub/b.css", "b  {  }");
        write("site/keep.js", "keep()");
    };
    plant_site();
    const Tree expected = expected_tree(tree_at(at("site")));
    Conditions small_writes = small_files;
    small_writes.environment = injected("read-fails", at("site/small.css")).environment;
    struct Case {
        std::string name;
        Conditions conditions;
        int status;
        std::multiset<std::string> messages;
        std::set<std::string> left_out;
    };
    const Case cases[] = {
        {"unreadable",
         injected("read-fails", at("site/sub/b.css")),
         3,
         {"error: can't read site/sub/b.css"},
         {"sub/b.css"}},
        {"vanished",
         injected("vanishes-before-open", at("site/sub/b.css")),
         3,
         {"error: can't read site/sub/b.css"},
         {"sub/b.css"}},
        {"not renamed",
         injected("rename-fails", at("out/sub/b.css")),
         4,
         {"error: can't write out/sub/b.css"},
         {"sub/b.css"}},
        {"disk full",
         small_files,
         4,
         {"error: can't write out/big.css", "error: can't write out/big.bin"},
         {"big.css", "big.bin"}},
        // The largest file comes first, whatever fails later or on another thread.
        {"two kinds",
         small_writes,
         4,
         {"error: can't write out/big.css", "error: can't write out/big.bin",
          "error: can't read site/small.css"},
         {"big.css", "big.bin", "small.css"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("out"));
        plant_site();
        Outcome outcome = run({"dorvane", "site", "out"}, c.conditions);
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(lines_of(outcome.err), c.messages);  // no summary after a failure
        Tree made = tree_at(at("out"));
        EXPECT_TRUE(made.temporary.empty());
        for (const auto& [path, bytes] : expected.files) {
            if (c.left_out.contains(path)) {
                EXPECT_FALSE(made.files.contains(path)) << path;
            } else {
                EXPECT_TRUE(made.files[path] == bytes) << path;
            }
        }
    }
    // A member that is not text is refused as it would be alone.
    write("site/sub/utf16.css", std::string("\xff\xfe"
                                            "a\0{\0}\0",
                                            8));
    fs::remove_all(at("out"));
    expect_ended(run({"dorvane", "site", "out"}), 3,
                 "error: can't read site/sub/utf16.css: it holds a NUL byte (UTF-16 or binary, "
                 "not text)\n");
    EXPECT_FALSE(exists("out/sub/utf16.css"));
    EXPECT_EQ(contents("out/big.css"), expected.files.at("big.css"));
}

// The pinned corpus of real sites, minified whole: each file as the program makes it alone.
TEST(cli_corpus, EachFileIsItsOneFileResult) {
    const char* cache = getenv("DORVANE_CORPUS_CACHE");
    const char* home = getenv("HOME");
    fs::path root = cache != nullptr  ? fs::path(cache) / "root"
                    : home != nullptr ? fs::path(home) / ".cache/dorvane-corpus/root"
                                      : fs::path();
    if (root.empty() || !fs::is_directory(root))
        GTEST_SKIP() << "no corpus: run tests/corpus/fetch";
    std::string pattern = (fs::temp_directory_path() / "dorvane-corpus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path work = pattern;
    Outcome whole = run_program(work, {"dorvane", root.string(), "site"}, {});
    EXPECT_EQ(whole.status, 0) << whole.err;
    const Tree source = tree_at(root);
    const Tree made = tree_at(work / "site");
    EXPECT_EQ(made.links, source.links);
    EXPECT_EQ(made.folders, source.folders);
    ASSERT_EQ(made.files.size(), source.files.size());
    size_t compared = 0;
    for (const auto& [path, bytes] : source.files) {
        if (!kind_of(path)) {
            EXPECT_TRUE(made.files.at(path) == bytes) << path << " is not an exact copy";
            continue;
        }
        // To standard output: a file destination would be flushed to the disk, thousands of
        // times over, for nothing this comparison needs.
        Outcome alone = run_program(work, {"dorvane", (root / path).string(), "-"}, {});
        ASSERT_EQ(alone.status, 0) << path << ": " << alone.err;
        EXPECT_TRUE(made.files.at(path) == alone.out) << path;
        compared += 1;
    }
    EXPECT_GT(compared, 1000u);
    fs::remove_all(work);
}

}  // namespace
