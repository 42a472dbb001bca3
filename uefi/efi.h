// efi.h -- the parts of the firmware's interface the UEFI build calls, laid
// out as the firmware lays them out: the system table, the boot services,
// the console's text input and output, and the Graphics Output Protocol.
// Only what this program calls has its real type; every other entry of a
// table is a pointer kept for its place.
//
// The calling convention is the target's own (x64: the Microsoft one; ia32:
// cdecl): the UEFI build compiles for a Windows target, whose default it is.

#ifndef UEFI_EFI_H
#define UEFI_EFI_H

#include <stdint.h>

typedef uintptr_t EfiStatus;
typedef void *EfiHandle;
typedef void *EfiEvent;
typedef uint16_t Char16;

constexpr EfiStatus EFI_ERROR_BIT = EfiStatus(1) << (sizeof(EfiStatus) * 8 - 1);
constexpr EfiStatus EFI_SUCCESS = 0;
constexpr EfiStatus EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2;
constexpr EfiStatus EFI_UNSUPPORTED = EFI_ERROR_BIT | 3;
constexpr EfiStatus EFI_NOT_READY = EFI_ERROR_BIT | 6;
constexpr EfiStatus EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9;
constexpr EfiStatus EFI_ABORTED = EFI_ERROR_BIT | 21;

struct EfiGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct EfiTableHeader {
    uint64_t signature;
    uint32_t revision;
    uint32_t header_size;
    uint32_t crc32;
    uint32_t reserved;
};

typedef void (*EfiUnused)();

// ---- console text ------------------------------------------------------------

struct EfiInputKey {
    uint16_t scan_code;  // 0x17: ESC
    Char16 unicode_char;
};

constexpr uint16_t EFI_SCAN_ESC = 0x17;

struct EfiKeyData {
    EfiInputKey key;
    uint32_t shift_state;
    uint8_t toggle_state;
};

struct EfiSimpleTextInput {
    EfiStatus (*reset)(EfiSimpleTextInput *self, uint8_t extended_verification);
    EfiStatus (*read_key_stroke)(EfiSimpleTextInput *self, EfiInputKey *key);
    EfiEvent wait_for_key;
};

struct EfiSimpleTextInputEx {
    EfiStatus (*reset)(EfiSimpleTextInputEx *self, uint8_t extended_verification);
    EfiStatus (*read_key_stroke_ex)(EfiSimpleTextInputEx *self, EfiKeyData *key);
    EfiEvent wait_for_key_ex;
    EfiUnused set_state, register_key_notify, unregister_key_notify;
};

constexpr EfiGuid EFI_SIMPLE_TEXT_INPUT_EX_GUID = {
    0xdd9e7534, 0x7762, 0x4698, {0x8c, 0x14, 0xf5, 0x85, 0x17, 0xa6, 0x25, 0xaa}};

struct EfiSimpleTextOutput {
    EfiStatus (*reset)(EfiSimpleTextOutput *self, uint8_t extended_verification);
    EfiStatus (*output_string)(EfiSimpleTextOutput *self, const Char16 *text);
    EfiUnused test_string, query_mode, set_mode, set_attribute;
    EfiStatus (*clear_screen)(EfiSimpleTextOutput *self);
    EfiUnused set_cursor_position;
    EfiStatus (*enable_cursor)(EfiSimpleTextOutput *self, uint8_t visible);
    void *mode;
};

// ---- graphics output -----------------------------------------------------------

enum EfiPixelFormat : uint32_t {
    PIXEL_RGB_RESERVED_8 = 0,  // bytes red, green, blue, unused
    PIXEL_BGR_RESERVED_8 = 1,  // bytes blue, green, red, unused
    PIXEL_BIT_MASK = 2,
    PIXEL_BLT_ONLY = 3,  // no framebuffer: Blt alone draws
};

struct EfiPixelBitmask {
    uint32_t red, green, blue, reserved;
};

struct EfiGopModeInfo {
    uint32_t version;
    uint32_t width;
    uint32_t height;
    EfiPixelFormat format;
    EfiPixelBitmask mask;
    uint32_t pixels_per_scan_line;
};

struct EfiGopMode {
    uint32_t max_mode;
    uint32_t mode;
    EfiGopModeInfo *info;
    uintptr_t size_of_info;
    uint64_t frame_buffer_base;
    uintptr_t frame_buffer_size;
};

// A pixel as Blt takes it: blue, green, red, unused.
typedef uint32_t EfiBltPixel;

enum EfiBltOperation : uint32_t {
    BLT_VIDEO_FILL = 0,
    BLT_VIDEO_TO_BUFFER = 1,
    BLT_BUFFER_TO_VIDEO = 2,
    BLT_VIDEO_TO_VIDEO = 3,
};

struct EfiGraphicsOutput {
    EfiStatus (*query_mode)(EfiGraphicsOutput *self, uint32_t mode, uintptr_t *size_of_info, EfiGopModeInfo **info);
    EfiStatus (*set_mode)(EfiGraphicsOutput *self, uint32_t mode);
    EfiStatus (*blt)(EfiGraphicsOutput *self, EfiBltPixel *buffer, EfiBltOperation operation, uintptr_t source_x,
                     uintptr_t source_y, uintptr_t destination_x, uintptr_t destination_y, uintptr_t width,
                     uintptr_t height, uintptr_t delta);
    EfiGopMode *mode;
};

constexpr EfiGuid EFI_GRAPHICS_OUTPUT_GUID = {
    0x9042a9de, 0x23dc, 0x4a38, {0x96, 0xfb, 0x7a, 0xde, 0xd0, 0x80, 0x51, 0x6a}};

// The panel's EDID as the firmware and the panel agreed on it.
struct EfiEdidActive {
    uint32_t size_of_edid;
    const uint8_t *edid;
};

constexpr EfiGuid EFI_EDID_ACTIVE_GUID = {0xbd8c1056, 0x9f36, 0x44ec, {0x92, 0xa8, 0xa6, 0x33, 0x7f, 0x81, 0x79, 0x86}};

// ---- boot services ---------------------------------------------------------------

enum EfiMemoryType : uint32_t {
    EFI_LOADER_DATA = 2,
};

constexpr uint32_t EFI_BY_PROTOCOL = 2;  // locate_handle_buffer's search

struct EfiBootServices {
    EfiTableHeader header;
    EfiUnused raise_tpl, restore_tpl;
    EfiUnused allocate_pages, free_pages, get_memory_map;
    EfiStatus (*allocate_pool)(EfiMemoryType type, uintptr_t size, void **buffer);
    EfiStatus (*free_pool)(void *buffer);
    EfiUnused create_event, set_timer;
    EfiStatus (*wait_for_event)(uintptr_t count, EfiEvent *events, uintptr_t *index);
    EfiUnused signal_event, close_event, check_event;
    EfiUnused install_protocol_interface, reinstall_protocol_interface, uninstall_protocol_interface;
    EfiStatus (*handle_protocol)(EfiHandle handle, const EfiGuid *protocol, void **interface);
    void *reserved;
    EfiUnused register_protocol_notify, locate_handle, locate_device_path, install_configuration_table;
    EfiUnused load_image, start_image;
    EfiStatus (*exit)(EfiHandle image, EfiStatus status, uintptr_t data_size, Char16 *data);
    EfiUnused unload_image, exit_boot_services, get_next_monotonic_count;
    EfiStatus (*stall)(uintptr_t microseconds);
    EfiStatus (*set_watchdog_timer)(uintptr_t timeout, uint64_t code, uintptr_t data_size, Char16 *data);
    EfiUnused connect_controller, disconnect_controller;
    EfiUnused open_protocol, close_protocol, open_protocol_information;
    EfiUnused protocols_per_handle;
    EfiStatus (*locate_handle_buffer)(uint32_t search_type, const EfiGuid *protocol, void *search_key, uintptr_t *count,
                                      EfiHandle **handles);
    EfiStatus (*locate_protocol)(const EfiGuid *protocol, void *registration, void **interface);
    EfiUnused install_multiple_protocol_interfaces, uninstall_multiple_protocol_interfaces;
    EfiUnused calculate_crc32, copy_mem, set_mem, create_event_ex;
};

struct EfiSystemTable {
    EfiTableHeader header;
    Char16 *firmware_vendor;
    uint32_t firmware_revision;
    EfiHandle console_in_handle;
    EfiSimpleTextInput *con_in;
    EfiHandle console_out_handle;
    EfiSimpleTextOutput *con_out;
    EfiHandle standard_error_handle;
    EfiSimpleTextOutput *std_err;
    void *runtime_services;
    EfiBootServices *boot_services;
    uintptr_t number_of_table_entries;
    void *configuration_table;
};

#endif
