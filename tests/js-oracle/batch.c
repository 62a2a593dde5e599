/* Runs the script token pass over many files in one process, for the syntax-tree check.
 *
 * usage: js_tokens_batch JOBS
 * JOBS has one job a line, "GOAL INPUT OUTPUT" (GOAL: script or module); each INPUT's
 * minified text goes to OUTPUT. Exits 1 on the first file it cannot read or write. */
#include <minify.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char* read_whole(const char* path, size_t* length) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    size_t room = 1 << 16, used = 0;
    char* text = malloc(room + 1);
    size_t got;
    while (text != NULL && (got = fread(text + used, 1, room - used, file)) > 0) {
        used += got;
        if (used == room) {
            room *= 2;
            char* grown = realloc(text, room + 1);
            if (grown == NULL) free(text);
            text = grown;
        }
    }
    fclose(file);
    if (text != NULL) text[used] = '\0';
    *length = used;
    return text;
}

static int run_job(const char* goal, const char* input, const char* output) {
    size_t length = 0;
    char* text = read_whole(input, &length);
    if (text == NULL) return fprintf(stderr, "cannot read %s\n", input), 1;
    char* minified = malloc(length + 1);
    if (minified == NULL) return free(text), 1;
    int mode = strcmp(goal, "module") == 0 ? DORVANE_JS_MODULE : DORVANE_JS_SCRIPT;
    size_t written = minify_js_tokens(text, minified, strlen(text), mode);
    FILE* file = fopen(output, "wb");
    int failed = file == NULL || fwrite(minified, 1, written, file) != written;
    if (file != NULL && fclose(file) != 0) failed = 1;
    if (failed) fprintf(stderr, "cannot write %s\n", output);
    free(text);
    free(minified);
    return failed;
}

int main(int argc, char** argv) {
    if (argc != 2) return fprintf(stderr, "usage: %s JOBS\n", argv[0]), 2;
    FILE* jobs = fopen(argv[1], "r");
    if (jobs == NULL) return fprintf(stderr, "cannot read %s\n", argv[1]), 1;
    char line[8192], goal[16], input[4096], output[4096];
    int status = 0;
    while (status == 0 && fgets(line, sizeof line, jobs) != NULL) {
        if (sscanf(line, "%15s %4095s %4095s", goal, input, output) == 3)
            status = run_job(goal, input, output);
    }
    fclose(jobs);
    return status;
}
