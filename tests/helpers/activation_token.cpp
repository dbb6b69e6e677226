// Asks the Wayland compositor for an xdg-activation token, as a desktop's launcher does for a program
// it starts, and prints it; nothing when the compositor offers no xdg-activation (exit status 2).
//   activation_token [app id]

#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shared with the listeners through their data pointer: the bound activation global, then the
// token that the compositor sends back.
struct State
{
    xdg_activation_v1 *activation = nullptr;
    std::string token;
    bool done = false;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *state = static_cast<State *>(data);
    // Only the xdg-activation global is bound, at version 1; all other globals are ignored.
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        state->activation = static_cast<xdg_activation_v1 *>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

void tokenDone(void *data, xdg_activation_token_v1 *, const char *token)
{
    auto *state = static_cast<State *>(data);
    // Copied into the string, since the text is only passed in for the event.
    state->token = token;
    state->done = true;
}

} // namespace

int main(int argc, char *argv[])
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("activation_token: no Wayland display\n", stderr);
        return 1;
    }
    State state;
    const wl_registry_listener registryListener{global, globalRemove};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    // When this round trip returns, the compositor has announced its globals, so a null activation
    // here means xdg-activation is not offered.
    wl_display_roundtrip(display);
    if (!state.activation) {
        wl_display_disconnect(display);
        return 2;
    }
    xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(state.activation);
    const xdg_activation_token_v1_listener tokenListener{tokenDone};
    xdg_activation_token_v1_add_listener(token, &tokenListener, &state);
    xdg_activation_token_v1_set_app_id(token, argc > 1 ? argv[1] : "nosolexd");
    xdg_activation_token_v1_commit(token);
    // Waits for the token's done event; a dispatch error ends the wait early, and the program then
    // exits with status 1 and prints nothing.
    while (!state.done && wl_display_dispatch(display) != -1) {
    }
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(state.activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!state.done)
        return 1;
    std::printf("%s\n", state.token.c_str());
    return 0;
}
