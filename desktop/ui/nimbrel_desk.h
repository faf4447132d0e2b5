/* The one entry point of libnimbrel_desk.so and the plain-C channel interface between the
 * client and the native P2P plugin that its host loads.
 *
 * The host (a runner program) makes the application object and a top-level window, loads the
 * library, asks `nimbrel_desk_entry` for the function table and calls `start`. The plugin is
 * handed over as a table of C functions: the client sends every method call and every event
 * subscription through it, and the plugin answers through the `NimbrelDeskChannelHost` it is
 * given, from any thread. The library hands replies and events to its own main queue, so
 * nothing of the plugin runs inside the client's state.
 *
 * Values are JSON texts (UTF-8, NUL-terminated). A reply is one of
 *   {"success": <value>}
 *   {"error": {"code": "...", "message": "...", "details": <value>}}
 *   {"notImplemented": true}
 */
#ifndef NIMBREL_DESK_H
#define NIMBREL_DESK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NIMBREL_DESK_ABI_VERSION 1u

/* What the client gives the plugin: where replies and events go. Safe from any thread. */
typedef struct NimbrelDeskChannelHost {
    void* context;
    /* Answers the call that carried `reply_token`; each token is answered exactly once. */
    void (*reply)(void* context, uint64_t reply_token, const char* reply_json);
    /* An event to the current subscription of `channel` (dropped when nobody listens). */
    void (*emit_event)(void* context, const char* channel, const char* event_json);
    /* A decoded picture of the player whose `preparePlay` answered `texture_id`: `width` x
     * `height` pixels of RGBA, 8 bits a channel, rows top to bottom, `stride` bytes apart
     * (at least width * 4). The pixels are copied before the call returns; a picture with a
     * bad size (either side 0 or above 8192) is dropped. */
    void (*push_texture)(void* context, int64_t texture_id, int32_t width, int32_t height,
                         int32_t stride, const uint8_t* rgba);
} NimbrelDeskChannelHost;

/* The plugin, as the host hands it to the client. Its functions are called on the client's
 * main thread. */
typedef struct NimbrelDeskPlugin {
    void* self;
    /* The client is ready to receive: keep `host` (valid until `detach`). */
    void (*attach)(void* self, const NimbrelDeskChannelHost* host);
    void (*detach)(void* self);
    void (*invoke)(void* self, const char* channel, const char* method, const char* arguments_json,
                   uint64_t reply_token);
    void (*listen)(void* self, const char* channel);
    void (*cancel)(void* self, const char* channel);
    /* The newest picture of the texture whose id "preparePlay" answered, as RGBA 8888 rows
     * (4 bytes a pixel, `width * 4` bytes a row) copied into `rgba` (`capacity` bytes). Sets
     * `*width` and `*height` and returns 1 when copied; 0 when the texture has no picture yet
     * or is unknown; -1 when the picture needs more than `capacity` bytes (the size is set, so
     * the caller can grow its buffer and ask again). Safe from any thread. May be NULL (a
     * plugin without video). Hosts that do not take pictures through `push_texture` read them
     * here at their own pace. */
    int (*copy_texture)(void* self, int64_t texture_id, uint8_t* rgba, int64_t capacity,
                        int32_t* width, int32_t* height);
    /* The size, in pixels, at which the client shows the texture (the largest of its views);
     * 0 x 0 when no view shows it. A plugin may hand its pictures over at that size, so each
     * picture is converted once, to what is shown; the client draws any size it is given.
     * May be NULL. */
    void (*show_texture_size)(void* self, int64_t texture_id, int32_t width, int32_t height);
} NimbrelDeskPlugin;

/* How the host starts the client. Text members may be NULL (built-in values). */
typedef struct NimbrelDeskStart {
    uint32_t abi_version;              /* NIMBREL_DESK_ABI_VERSION */
    void* window;                      /* the host's top-level QWidget */
    const NimbrelDeskPlugin* plugin;   /* NULL: no plugin (every call fails) */
    const char* uac_portal;            /* account portal base address (https) */
    const char* sdc_portal;            /* start-up portal base address (https) */
    const char* const* extra_ca_files; /* NULL-terminated list of PEM files, or NULL */
    const char* const* resolve;        /* NULL-terminated curl "host:port:address" entries */
    const char* resources_dir;         /* folder of "assets/" and "images/", or NULL */
} NimbrelDeskStart;

typedef struct NimbrelDeskApi {
    uint32_t abi_version;
    /* Builds the client inside the window; 0 on success, -1 on bad arguments. Call once, on
     * the thread that runs the Qt application, after the QApplication exists. */
    int (*start)(const NimbrelDeskStart* start);
    /* Releases the plugin and the client's windows; call before unloading the library. */
    void (*stop)(void);
} NimbrelDeskApi;

/* The function table for `abi_version`, or NULL when this library does not speak it. */
const NimbrelDeskApi* nimbrel_desk_entry(uint32_t abi_version);

#ifdef __cplusplus
}
#endif

#endif
