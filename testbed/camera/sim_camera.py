#!/usr/bin/python3
"""The simulated camera: the device channel of testbed/p2p/channel_device.py with a camera's
answers to the program's commands, for tests of the live session and for the demo.

After the authentication it streams nothing until asked:

  144 wake            -> 145 [0]
  256 video start     -> 257 [0, 11 zero bytes], then 149 (32 bytes: 320x240 in the first
                         size slot, the audio rate, 16 bits, 1 channel), then the clip of the
                         quality asked for (--clip Q=FILE, H.264 or H.265 Annex B with access
                         unit delimiters) as "HH02" frames on --av-channel, paced at --fps with
                         device timestamps in ms, looping, until 258
  258 video stop      -> the video stops
                         (--video-stall-after S: the first video started stops by itself after
                         S seconds, printing "VIDEO STALLED", while the session and the sound
                         go on; a later video start streams as usual)
  260 audio start     -> 261 (bytes 4-5 rate, 6 bits, 7 channels), then --audio (A-law raw at
                         8000 Hz, codec 258, 40 ms frames; or ADTS AAC, codec 259) paced, until 262
  264 talk start      -> 265 [--talk-answer]
  266 talk frame      -> decoded from A-law and appended to --heard (16-bit PCM); prints
                         "TALK <n> <bytes> <timestamp>"
  268 talk stop       -> prints "TALK STOPPED <frames>"
  270 quality         -> a running video switches to that quality's clip
                         (every key frame sent is printed as "KEY <timestamp ms>")
  272 pan-tilt/zoom   -> prints "PTZ <command> <parameter>"
  276 lens            -> remembered; 278 -> 279 [lens]
  146, 294, 514, 516, 518 -> recorded only

A camera that cannot keep real-time pace (its process held up on a loaded machine) says so on
stderr ("BEHIND real time"), at most every 5 s, and sends what was due at once.

Every message is printed first as "MSG <type> <sub-device id or -> <payload hex>", and every
answer carries the request's sub-device id, so one camera also stands for a gateway with
cameras behind it. Kill it (SIGKILL) and start it again with the same id to test reconnects.
"""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "p2p"))
import channel_device as cd  # noqa: E402

CODEC_H264, CODEC_H265, CODEC_ALAW, CODEC_AAC = 2, 3, 258, 259


def alaw_to_linear(a):
    a ^= 0x55
    t = (a & 0x0F) << 4
    seg = (a & 0x70) >> 4
    if seg == 0:
        t += 8
    elif seg == 1:
        t += 0x108
    else:
        t = (t + 0x108) << (seg - 1)
    return t if a & 0x80 else -t


ALAW = [alaw_to_linear(i) for i in range(256)]


def hevc_key(unit):
    return any(16 <= (head >> 1) & 0x3F <= 21 for head in cd.nal_heads(unit[:-1]))


def load_clip(path):
    """(codec, [(unit, key)]) of an Annex B file; H.265 when its name ends in .h265/.hevc."""
    with open(path, "rb") as f:
        es = f.read()
    if path.endswith((".h265", ".hevc", ".265")):
        # Access unit delimiter of H.265: NAL type 35 (00 00 00 01 46 01).
        starts, i = [], es.find(b"\0\0\0\1\x46\x01")
        while i >= 0:
            starts.append(i)
            i = es.find(b"\0\0\0\1\x46\x01", i + 1)
        if not starts or starts[0] != 0:
            starts.insert(0, 0)
        starts.append(len(es))
        units = [(es[a:b], hevc_key(es[a:b])) for a, b in zip(starts, starts[1:])]
        return CODEC_H265, units
    return CODEC_H264, cd.access_units(es)


def without_aud(units):
    """The units without their leading access unit delimiter (00 00 00 01 09 xx), as cameras
    that start a key frame with its parameter sets send them."""
    return [(u[6:] if u.startswith(b"\0\0\0\1\x09") else u, key) for u, key in units]


class SimCamera(cd.ChannelPeer):
    def __init__(self, args, sock, remote):
        super().__init__(args, sock, remote)
        self.clips = {}
        for entry in args.clip:
            quality, path = entry.split("=", 1)
            codec, units = load_clip(path)
            self.clips[int(quality)] = (codec, without_aud(units) if args.drop_aud else units)
        self.video = None  # [codec, units, index, started, sub]
        self.audio = None  # [codec, frames, index, started, sub, step_ms]
        self.quality = 0
        self.lens = 0
        self.talk_frames = 0
        # Frame sequence numbers, one count for the pictures and one for the sound, as a camera
        # numbers each stream (a program takes a gap in the pictures' count for lost pictures).
        self.seq = {"video": 0, "sound": 0}
        self.stalled = False
        self.heard = open(args.heard, "ab") if args.heard else None
        self.last_behind = None  # when the camera last said it fell behind
        self.worst_late_ms = 0.0

    # No stream at sign-in: the answers start it.
    def stream(self):
        self.stream_queued_at = time.monotonic()

    # The camera speaks RC4 of message payloads when the client does.
    def accepts_message_rc4(self):
        return True

    def answer(self, msg_type, payload, sub):
        self.send_msg(msg_type, payload, sub)

    def clip_for(self, quality):
        if quality in self.clips:
            return self.clips[quality]
        if self.clips:
            return self.clips[sorted(self.clips)[0]]
        return None

    def start_video(self, sub):
        clip = self.clip_for(self.quality)
        if clip is None:
            return
        self.video = [clip[0], clip[1], 0, time.monotonic(), sub]

    def on_message(self, msg_type, sub, payload):
        first = payload[0] if payload else 0
        if msg_type == 144:
            self.answer(145, bytes(4), sub)
        elif msg_type == 256:
            self.quality = struct.unpack("<i", payload[:4])[0] if len(payload) >= 4 else 0
            self.answer(257, bytes(12), sub)
            params = struct.pack("<3H3HHBB", 320, 0, 0, 240, 0, 0, self.dev.audio_rate, 16, 1)
            self.answer(149, params + bytes(32 - len(params)), sub)
            self.start_video(sub)
        elif msg_type == 258:
            self.video = None
        elif msg_type == 260:
            self.answer(261, bytes(4) + struct.pack("<HBB", self.dev.audio_rate, 16, 1), sub)
            self.start_audio(sub)
        elif msg_type == 262:
            self.audio = None
        elif msg_type == 264:
            self.answer(265, bytes([int(self.dev.talk_answer)]) + bytes(3), sub)
        elif msg_type == 268:
            print("TALK STOPPED %d" % self.talk_frames, flush=True)
        elif msg_type == 270:
            self.quality = first
            if self.video is not None:
                self.start_video(self.video[4])
        elif msg_type == 272:
            print("PTZ %d %d" % (payload[0], payload[1]), flush=True)
        elif msg_type == 276:
            self.lens = first
        elif msg_type == 278:
            self.answer(279, bytes([self.lens]) + bytes(3), sub)
        # 146, 294, 514, 516, 518: the MSG line is the record.

    def start_audio(self, sub):
        if not self.dev.audio:
            return
        with open(self.dev.audio, "rb") as f:
            data = f.read()
        if self.dev.audio.endswith(".aac"):
            frames = cd.adts_frames(data)
            step = 1024 * 1000 / self.dev.audio_rate
            self.audio = [CODEC_AAC, frames, 0, time.monotonic(), sub, step]
        else:
            frames = [data[i : i + 320] for i in range(0, len(data), 320)]
            self.audio = [CODEC_ALAW, frames, 0, time.monotonic(), sub, 40.0]

    def on_av_frame(self, head, payload):
        codec = struct.unpack("<H", head[6:8])[0]
        ts = struct.unpack("<Q", head[16:24])[0]
        if codec != CODEC_ALAW:
            print("AV %d %d" % (codec, len(payload)), flush=True)
            return
        self.talk_frames += 1
        if self.heard is not None:
            pcm = b"".join(struct.pack("<h", ALAW[b]) for b in payload)
            self.heard.write(pcm)
            self.heard.flush()
        print("TALK %d %d %d" % (self.talk_frames, len(payload), ts), flush=True)

    def av(self, codec, payload, ts, key, param, sub):
        head = b"HH02" + bytes([127, 0]) + struct.pack("<H", codec) + param
        head += struct.pack("<iQ", len(payload), int(ts)) + bytes([0 if key else 1, self.dev.fps])
        stream = "sound" if codec in (CODEC_ALAW, CODEC_AAC) else "video"
        head += sub[:18].ljust(18, b"\0") + struct.pack("<I", self.seq[stream])
        self.seq[stream] += 1
        self.write(self.dev.av_channel, head + self.av_crypt(payload))

    def behind(self, now, stream, late_ms):
        """Says on stderr, at most every 5 s, that the camera could not keep real-time pace: what
        was due went out late, in a burst (a client under test then sees a hold-up that is the
        machine's, not its own)."""
        self.worst_late_ms = max(self.worst_late_ms, late_ms)
        if self.last_behind is not None and now - self.last_behind < 5.0:
            return
        self.last_behind = now
        sys.stderr.write(
            "sim_camera %s: BEHIND real time: %s %.0f ms late (worst %.0f ms)\n"
            % (self.args.did, stream, late_ms, self.worst_late_ms)
        )
        sys.stderr.flush()

    def tick(self, now):
        stall = self.dev.video_stall_after
        if self.video is not None and stall and not self.stalled and now - self.video[3] >= stall:
            self.video = None
            self.stalled = True
            print("VIDEO STALLED", flush=True)
        if self.video is not None:
            codec, units, index, started, sub = self.video
            due = int((now - started) * self.dev.fps) + 1
            # More than half a second of pictures due at once: this process fell behind.
            if due - index > self.dev.fps // 2:
                self.behind(now, "video", (due - index) * 1000 / self.dev.fps)
            while index < due:
                unit, key = units[index % len(units)]
                self.av(
                    codec, unit, index * 1000 / self.dev.fps, key, struct.pack("<HH", 320, 240), sub
                )
                if key:
                    print("KEY %d" % (index * 1000 // self.dev.fps), flush=True)
                index += 1
            self.video[2] = index
        if self.audio is not None:
            codec, frames, index, started, sub, step = self.audio
            due = int((now - started) * 1000 / step) + 1
            if (due - index) * step > 500:
                self.behind(now, "sound", (due - index) * step)
            while index < due:
                self.av(
                    codec,
                    frames[index % len(frames)],
                    index * step,
                    True,
                    struct.pack("<HBB", self.dev.audio_rate, 16, 1),
                    sub,
                )
                index += 1
            self.audio[2] = index


def add_arguments(parser):
    parser.add_argument(
        "--clip",
        action="append",
        default=[],
        help="QUALITY=FILE, an Annex B clip streamed for that quality",
    )
    parser.add_argument("--fps", type=int, default=25)
    parser.add_argument(
        "--drop-aud", action="store_true", help="send H.264 access units without their delimiter"
    )
    parser.add_argument("--av-channel", type=int, default=2)
    parser.add_argument("--talk-answer", default="0")
    parser.add_argument("--heard", help="file that receives the decoded talk-back PCM")
    parser.add_argument(
        "--video-stall-after",
        type=float,
        default=0,
        help="seconds after which the first video stops while the sound goes on",
    )


if __name__ == "__main__":
    sys.exit(cd.main(SimCamera, add_arguments, __doc__))
