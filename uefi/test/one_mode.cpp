// one_mode.cpp -- ONEMODE.EFI, a firmware for the tests that offers one
// mode only, as many a laptop's GOP offers nothing but its panel's native
// mode: a boot service driver (it stays loaded) that sets every GOP to
// 1280 x 1024 and from then on answers for that mode alone, as mode 0. The
// shell loads it before the program (tests/uefi_run.sh).

#include "uefi/efi.h"

namespace {

constexpr uint32_t WIDTH = 1280, HEIGHT = 1024;
constexpr uint32_t MOST_GOPS = 8;

struct Hidden {
    EfiGraphicsOutput *gop;
    uint32_t mode;      // the one mode's own number
    uint32_t max_mode;  // and how many the GOP has, which it checks numbers against
    decltype(EfiGraphicsOutput::query_mode) query_mode;
    decltype(EfiGraphicsOutput::set_mode) set_mode;
};

Hidden hidden[MOST_GOPS];
uint32_t count = 0;

Hidden *find(EfiGraphicsOutput *gop)
{
    for (uint32_t i = 0; i < count; i++)
        if (hidden[i].gop == gop)
            return &hidden[i];
    return nullptr;
}

EfiStatus query_mode(EfiGraphicsOutput *self, uint32_t mode, uintptr_t *size, EfiGopModeInfo **info)
{
    Hidden *h = find(self);
    if (h == nullptr || mode != 0)
        return EFI_INVALID_PARAMETER;
    self->mode->max_mode = h->max_mode;
    EfiStatus status = h->query_mode(self, h->mode, size, info);
    self->mode->max_mode = 1;
    return status;
}

EfiStatus set_mode(EfiGraphicsOutput *self, uint32_t mode)
{
    Hidden *h = find(self);
    if (h == nullptr || mode != 0)
        return EFI_UNSUPPORTED;
    self->mode->max_mode = h->max_mode;
    EfiStatus status = h->set_mode(self, h->mode);
    self->mode->max_mode = 1;
    self->mode->mode = 0;
    return status;
}

}  // namespace

extern "C" EfiStatus efi_main(EfiHandle, EfiSystemTable *table)
{
    EfiBootServices *boot = table->boot_services;
    uintptr_t handles = 0;
    EfiHandle *handle = nullptr;
    if (boot->locate_handle_buffer(EFI_BY_PROTOCOL, &EFI_GRAPHICS_OUTPUT_GUID, nullptr, &handles, &handle) !=
        EFI_SUCCESS)
        return EFI_UNSUPPORTED;
    for (uintptr_t i = 0; i < handles && count < MOST_GOPS; i++) {
        void *found = nullptr;
        if (boot->handle_protocol(handle[i], &EFI_GRAPHICS_OUTPUT_GUID, &found) != EFI_SUCCESS)
            continue;
        EfiGraphicsOutput *gop = static_cast<EfiGraphicsOutput *>(found);
        for (uint32_t m = 0; m < gop->mode->max_mode; m++) {
            uintptr_t size;
            EfiGopModeInfo *info;
            if (gop->query_mode(gop, m, &size, &info) != EFI_SUCCESS || info->width != WIDTH || info->height != HEIGHT)
                continue;
            if (gop->set_mode(gop, m) != EFI_SUCCESS)
                break;
            hidden[count++] = {gop, m, gop->mode->max_mode, gop->query_mode, gop->set_mode};
            gop->query_mode = query_mode;
            gop->set_mode = set_mode;
            gop->mode->max_mode = 1;
            gop->mode->mode = 0;
            break;
        }
    }
    boot->free_pool(handle);
    return count > 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
