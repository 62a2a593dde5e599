// dorvane's Node-API addon: libdorvane's minifiers called in process, on the calling thread or on
// libuv's thread pool. index.js is the public face and picks the minifier by number; this file
// checks the input itself, since only here are its bytes seen.
#include <napi.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "minify.h"

namespace {

using Minifier = size_t (*)(const char* src, char* dst, size_t n);

size_t minify_html_text(const char* src, char* dst, size_t /*n*/) {
    return minify_html(src, dst);
}

size_t minify_script_tokens(const char* src, char* dst, size_t n) {
    return minify_js_tokens(src, dst, n, DORVANE_JS_SCRIPT);
}

size_t minify_module_tokens(const char* src, char* dst, size_t n) {
    return minify_js_tokens(src, dst, n, DORVANE_JS_MODULE);
}

// By the number index.js passes for each minifier.
constexpr Minifier minifiers[] = {minify_html_text, minify_css, minify_js, minify_script_tokens,
                                  minify_module_tokens};

// The binding's input limit; a call needs as much memory again for the source's copy and the
// result, so larger inputs are refused before anything is allocated.
constexpr size_t kMaxInput = size_t{1} << 31;

// Per-thread scratch memory up to this size is kept for the next call.
constexpr size_t kKeptScratch = size_t{32} << 20;

// An input as the caller gave it: a Uint8Array's own bytes, or a string whose UTF-8 bytes are
// only written out once there is room for them.
struct Input {
    bool is_string = false;
    bool is_ascii = false;  // a string of ASCII only, whose result is ASCII too
    const char* bytes = nullptr;
    size_t length = 0;  // in bytes; a string's in UTF-8
};

// The memory of one call: the source, NUL-terminated, then as much room for the result, which
// is never longer.
struct Room {
    char* source;
    char* result;
};

size_t room_size(size_t length) {
    return 2 * (length + 1);
}

Room room_in(char* memory, size_t length) {
    return {memory, memory + length + 1};
}

Napi::Error coded(Napi::Error error, const char* code) {
    error.Set("code", Napi::String::New(error.Env(), code));
    return error;
}

Napi::Error out_of_memory(Napi::Env env) {
    return coded(Napi::Error::New(env, "dorvane: not enough memory for this input"),
                 "ERR_MEMORY_ALLOCATION_FAILED");
}

// The library reads its source up to the first NUL, so the text after one would be lost.
std::optional<Napi::Error> refuse_nul(Napi::Env env, const char* bytes, size_t length) {
    const void* nul = length > 0 ? std::memchr(bytes, 0, length) : nullptr;
    if (nul == nullptr) return std::nullopt;
    auto offset = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
    std::string message = "dorvane: the input holds a NUL byte at byte " + std::to_string(offset) +
                          ": the C library would stop there and drop the rest";
    return coded(Napi::RangeError::New(env, message), "ERR_DORVANE_NUL_BYTE");
}

std::optional<Napi::Error> inspect(Napi::Value value, Input* input) {
    Napi::Env env = value.Env();
    if (value.IsString()) {
        input->is_string = true;
        size_t units = 0;
        if (napi_get_value_string_utf8(env, value, nullptr, 0, &input->length) != napi_ok ||
            napi_get_value_string_utf16(env, value, nullptr, 0, &units) != napi_ok) {
            return Napi::Error::New(env, "dorvane: could not read the string");
        }
        // Only ASCII takes one UTF-8 byte per UTF-16 unit.
        input->is_ascii = input->length == units;
    } else if (value.IsTypedArray() &&
               value.As<Napi::TypedArray>().TypedArrayType() == napi_uint8_array) {
        auto bytes = value.As<Napi::Uint8Array>();
        input->bytes = reinterpret_cast<const char*>(bytes.Data());
        input->length = bytes.ByteLength();
    } else {
        return coded(Napi::TypeError::New(
                         env, "dorvane: the input must be a string, a Buffer or a Uint8Array"),
                     "ERR_INVALID_ARG_TYPE");
    }
    if (input->length >= kMaxInput) {
        std::string message = "dorvane: the input is " + std::to_string(input->length) +
                              " bytes long; inputs must be shorter than 2 GiB";
        return coded(Napi::RangeError::New(env, message), "ERR_OUT_OF_RANGE");
    }
    return input->is_string ? std::nullopt : refuse_nul(env, input->bytes, input->length);
}

// Writes the input's text, NUL-terminated, to the room's source.
std::optional<Napi::Error> fill(Napi::Value value, const Input& input, Room room) {
    if (!input.is_string) {
        if (input.length > 0) std::memcpy(room.source, input.bytes, input.length);
        room.source[input.length] = '\0';
        return std::nullopt;
    }
    // ASCII reads and writes fastest as Latin-1, where it has the same bytes.
    auto read = input.is_ascii ? napi_get_value_string_latin1 : napi_get_value_string_utf8;
    size_t written = 0;
    read(value.Env(), value, room.source, input.length + 1, &written);
    return refuse_nul(value.Env(), room.source, written);
}

// A string in gives a string out; bytes give a Buffer of exactly the result's length. The
// minifiers write only their source's bytes and ASCII of their own, so an ASCII source has an
// ASCII result.
Napi::Value result_of(Napi::Env env, const Input& input, const char* text, size_t length) {
    if (!input.is_string) return Napi::Buffer<char>::Copy(env, text, length);
    napi_value result = nullptr;
    auto create = input.is_ascii ? napi_create_string_latin1 : napi_create_string_utf8;
    NAPI_THROW_IF_FAILED(env, create(env, text, length, &result), Napi::Value());
    return Napi::Value(env, result);
}

std::optional<Minifier> minifier_for(Napi::Value number) {
    if (!number.IsNumber()) return std::nullopt;
    uint32_t index = number.As<Napi::Number>().Uint32Value();
    if (index >= std::size(minifiers)) return std::nullopt;
    return minifiers[index];
}

Napi::Error unknown_minifier(Napi::Env env) {
    return coded(Napi::RangeError::New(env, "dorvane: no such minifier"), "ERR_INVALID_ARG_VALUE");
}

// Memory for the calls made on one thread, kept between them so that minifying file after file
// does not fault in fresh pages for each.
class Scratch {
  public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { std::free(memory_); }

    char* reserve(size_t size) {
        if (size > capacity_) {
            std::free(memory_);
            memory_ = static_cast<char*>(std::malloc(size));
            capacity_ = memory_ != nullptr ? size : 0;
        }
        return memory_;
    }

    // Gives back memory a large input needed rather than hold it until the thread ends.
    void trim() {
        if (capacity_ <= kKeptScratch) return;
        std::free(memory_);
        memory_ = nullptr;
        capacity_ = 0;
    }

  private:
    char* memory_ = nullptr;
    size_t capacity_ = 0;
};

thread_local Scratch scratch;

struct TrimOnReturn {
    TrimOnReturn() = default;
    TrimOnReturn(const TrimOnReturn&) = delete;
    TrimOnReturn& operator=(const TrimOnReturn&) = delete;
    ~TrimOnReturn() { scratch.trim(); }
};

Napi::Value throw_error(const Napi::Error& error) {
    error.ThrowAsJavaScriptException();
    return {};
}

// minify(number, input): the minified input, on the calling thread.
Napi::Value minify_now(const Napi::CallbackInfo& info) {
    Napi::Env env = info.Env();
    std::optional<Minifier> minify = minifier_for(info[0]);
    if (!minify) return throw_error(unknown_minifier(env));
    Input input;
    if (auto error = inspect(info[1], &input)) return throw_error(*error);
    char* memory = scratch.reserve(room_size(input.length));
    if (memory == nullptr) return throw_error(out_of_memory(env));
    TrimOnReturn trim_scratch;
    Room room = room_in(memory, input.length);
    if (auto error = fill(info[1], input, room)) return throw_error(*error);
    size_t length = (*minify)(room.source, room.result, input.length);
    return result_of(env, input, room.result, length);
}

struct FreeMemory {
    void operator()(char* memory) const { std::free(memory); }
};

using Memory = std::unique_ptr<char, FreeMemory>;

// One call on libuv's thread pool. Its source is copied in before it is queued, so the caller
// may change or drop its Buffer at once.
class Job final : public Napi::AsyncWorker {
  public:
    Job(Napi::Env env, Napi::Promise::Deferred deferred, Minifier minify, const Input& input,
        Memory memory)
        : Napi::AsyncWorker(env, "dorvane.minify"),
          deferred_(deferred),
          minify_(minify),
          input_(input),
          memory_(std::move(memory)) {
        input_.bytes = nullptr;  // the caller's, and already copied
    }

  protected:
    void Execute() override {
        Room room = room_in(memory_.get(), input_.length);
        result_length_ = minify_(room.source, room.result, input_.length);
    }

    void OnOK() override {
        Napi::Env env = Env();
        Napi::Value result =
            result_of(env, input_, room_in(memory_.get(), input_.length).result, result_length_);
        memory_.reset();
        if (result.IsEmpty()) {
            deferred_.Reject(env.GetAndClearPendingException().Value());
        } else {
            deferred_.Resolve(result);
        }
    }

    void OnError(const Napi::Error& error) override { deferred_.Reject(error.Value()); }

  private:
    Napi::Promise::Deferred deferred_;
    Minifier minify_;
    Input input_;
    Memory memory_;
    size_t result_length_ = 0;
};

// Checks an asynchronous call's arguments and copies its source into memory of its own.
std::optional<Napi::Error> prepare(const Napi::CallbackInfo& info, Minifier* minify, Input* input,
                                   Memory* memory) {
    Napi::Env env = info.Env();
    std::optional<Minifier> found = minifier_for(info[0]);
    if (!found) return unknown_minifier(env);
    *minify = *found;
    if (auto error = inspect(info[1], input)) return error;
    memory->reset(static_cast<char*>(std::malloc(room_size(input->length))));
    if (!*memory) return out_of_memory(env);
    return fill(info[1], *input, room_in(memory->get(), input->length));
}

// minifyAsync(number, input): a Promise of the minified input. A bad input rejects it.
Napi::Value minify_later(const Napi::CallbackInfo& info) {
    Napi::Env env = info.Env();
    auto deferred = Napi::Promise::Deferred::New(env);
    Minifier minify = nullptr;
    Input input;
    Memory memory;
    if (auto error = prepare(info, &minify, &input, &memory)) {
        deferred.Reject(error->Value());
        return deferred.Promise();
    }
    auto* job = new Job(env, deferred, minify, input, std::move(memory));
    job->Queue();  // the job deletes itself once it has settled its promise
    return deferred.Promise();
}

Napi::Object init(Napi::Env env, Napi::Object exports) {
    exports.Set("minify", Napi::Function::New(env, minify_now, "minify"));
    exports.Set("minifyAsync", Napi::Function::New(env, minify_later, "minifyAsync"));
    return exports;
}

}  // namespace

NODE_API_MODULE(dorvane, init)
