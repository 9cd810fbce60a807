// Public interface of the engine library libVEDA1.so for host programs.
// Every text crossing this interface is code page 932, zero-terminated.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Seven-argument callback; only the sign of the answer counts
// (positive: go on, 0: stop, negative: error).
typedef int16_t (*HostCallback)(uint16_t version, void* job, void* arg3, void* arg4, void* arg5,
                                uint32_t arg6, uint32_t user_value);

#pragma pack(push, 1)

// Attribute filter of the MAT way of search: seven little-endian 16-bit words.
typedef struct MatFilter {
    uint16_t types;
    uint16_t attr_f;
    uint16_t attr_d;
    uint16_t attr_v;
    uint16_t modes_f;
    uint16_t modes_d;
    uint16_t modes_v;
} MatFilter;

// The job parameter block: packed, addresses take sizeof(void*) bytes.
typedef struct JobParams {
    uint16_t version;
    const char* program;
    const char* cmd_slot_1;
    const char* cmd_slot_2;
    const char* cmd_slot_3;
    const char* cmd_slot_4;
    const char* cmd_slot_5;
    const char* cmd_slot_6;
    uint16_t buffer_size;
    uint16_t attr_mask;
    MatFilter mat_filter;
    char* target_group;  // rewritten in place (normalised) by the engine
    const char* separator;
    uint8_t no_error_check;
    uint8_t use_mat;
    uint8_t strict;
    uint8_t reserved_1[2];
    HostCallback launch_callback;
    HostCallback entry_callback;
    HostCallback spare_callback;
    uint8_t reserved_2[20];
    HostCallback error_callback;
    uint8_t reserved_3[24];
    int16_t entry_count;  // written by the engine
    uint32_t user_value;
} JobParams;

// The engine context: the error trace shared by every caller of the library.
typedef struct EngineContext {
    int32_t trace_codes[5];
    char trace_ids[5][21];
    uint8_t trace_used[5];
    uint8_t trace_count;
    uint8_t trace_enabled;
} EngineContext;

#pragma pack(pop)

// Runs a job; 1 done, 0 stopped, 2 no entries, 254/255 failed (negative as int8_t).
uint8_t TAV(JobParams* params);
// Removes every line that begins with key from the text file at path; 0, -1 or -2.
int16_t DLINE(const char* path, const char* key);
// Exit procedure of the library; gives 1.
int16_t WEP(int16_t parameter);
// Read-only view of the current engine context, for tests and diagnostics.
const EngineContext* veda1_trace(void);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(MatFilter) == 14);
static_assert(sizeof(EngineContext) == 132);
static_assert(offsetof(EngineContext, trace_ids) == 20);
static_assert(offsetof(EngineContext, trace_used) == 125);
static_assert(offsetof(EngineContext, trace_count) == 130);
static_assert(offsetof(EngineContext, trace_enabled) == 131);
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(offsetof(JobParams, program) == 2);
static_assert(offsetof(JobParams, cmd_slot_1) == 10);
static_assert(offsetof(JobParams, cmd_slot_6) == 50);
static_assert(offsetof(JobParams, buffer_size) == 58);
static_assert(offsetof(JobParams, attr_mask) == 60);
static_assert(offsetof(JobParams, mat_filter) == 62);
static_assert(offsetof(JobParams, target_group) == 76);
static_assert(offsetof(JobParams, separator) == 84);
static_assert(offsetof(JobParams, no_error_check) == 92);
static_assert(offsetof(JobParams, use_mat) == 93);
static_assert(offsetof(JobParams, strict) == 94);
static_assert(offsetof(JobParams, launch_callback) == 97);
static_assert(offsetof(JobParams, entry_callback) == 105);
static_assert(offsetof(JobParams, spare_callback) == 113);
static_assert(offsetof(JobParams, error_callback) == 141);
static_assert(offsetof(JobParams, entry_count) == 173);
static_assert(offsetof(JobParams, user_value) == 175);
static_assert(sizeof(JobParams) == 179);
#else
static_assert(sizeof(JobParams) == 127);
#endif
#endif
