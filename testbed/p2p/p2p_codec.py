#!/usr/bin/python3
"""Reference codec of the P2P datagram formats, written from the protocol tables.

Every datagram is a 4-byte header (0xF1, type, big-endian payload size) and a payload.
Addresses inside payloads use the 16-byte wire form: 0, family, port little-endian,
the IPv4 address as a little-endian number (so 192.168.1.10 travels as 10 1 168 192),
eight zero bytes.

Usage:
  p2p_codec.py vectors          print the golden vectors as JSON
  p2p_codec.py decode           read [{"name":..., "datagrams":[hex...]}] on stdin and print
                                [{"name":..., "decoded":{...}}]
"""

import errno
import json
import struct
import sys

MAGIC = 0xF1
MAX_PACKET = 1600

# A send the network refused or could not take: a firewall rule dropping the datagram on the
# output hook (EPERM), a full queue, no route. UDP promises nothing, so the datagram is lost and
# the peer goes on, as a real device does.
LOST_SEND_ERRORS = frozenset(
    {
        errno.EPERM,
        errno.EACCES,
        errno.ENOBUFS,
        errno.EAGAIN,
        errno.ECONNREFUSED,
        errno.EHOSTUNREACH,
        errno.ENETUNREACH,
    }
)


def send_datagram(sock, data, to):
    """Sends one datagram; False when it was refused and so lost."""
    try:
        sock.sendto(data, to)
        return True
    except OSError as e:
        if e.errno in LOST_SEND_ERRORS:
            return False
        raise


TYPES = {
    "hello": 0x00,
    "hello_ack": 0x01,
    "hello_to": 0x02,
    "hello_to_ack": 0x03,
    "query_did": 0x08,
    "query_did_ack": 0x09,
    "dev_lgn": 0x10,
    "dev_lgn_ack": 0x11,
    "dev_lgn_crc": 0x12,
    "dev_lgn_ack_crc": 0x13,
    "p2p_req": 0x20,
    "p2p_req_ack": 0x21,
    "p2p_req_ack1": 0x25,
    "lan_search": 0x30,
    "lan_search_multicast": 0x32,
    "punch_to": 0x40,
    "punch_pkt": 0x41,
    "punch_pkt2": 0x41,
    "p2p_rdy": 0x42,
    "p2p_rdy2": 0x42,
    "punch_pkt_dmcast": 0x43,
    "rs_lgn": 0x60,
    "rs_lgn_ack": 0x61,
    "list_req1": 0x67,
    "list_req": 0x68,
    "list_req_ack": 0x69,
    "rly_hello": 0x70,
    "rly_hello_ack": 0x71,
    "rly_port": 0x72,
    "rly_port_ack": 0x73,
    "rly_p2p_rdy_notif": 0x74,
    "byte_count": 0x78,
    "rly_req": 0x80,
    "rly_req_ack": 0x81,
    "rly_to": 0x82,
    "rly_pkt": 0x83,
    "rly_rdy": 0x84,
    "sdev_run": 0x90,
    "sdev_lgn": 0x91,
    "sdev_lgn_ack": 0x91,
    "sdev_lgn_crc": 0x92,
    "sdev_lgn_ack_crc": 0x92,
    "drw": 0xD0,
    "drw_ack": 0xD1,
    "fast_drw": 0xD0,
    "fast_drw_ack": 0xD1,
    "alive": 0xE0,
    "alive_ack": 0xE1,
    "alive_ack2": 0xE1,
    "alive2": 0xE2,
    "alive_ex_ack": 0xE3,
    "close": 0xF0,
    "mgm_dump_login_did": 0xF4,
    "mgm_dump_login_did_detail": 0xF5,
    "mgm_dump_login_did_1": 0xF6,
    "mgm_log_control": 0xF7,
    "mgm_remote_management": 0xF8,
    "mgm_dump_sdev_list": 0xF9,
}


# ---------------------------------------------------------------- primitives


def header(msg_type, payload):
    return bytes([MAGIC, msg_type]) + struct.pack(">H", len(payload)) + payload


def parse_header(dgram):
    if len(dgram) < 4 or dgram[0] != MAGIC:
        raise ValueError("bad magic")
    size = struct.unpack(">H", dgram[2:4])[0]
    if size != len(dgram) - 4:
        raise ValueError("size field does not match")
    return dgram[1], dgram[4:]


def wire_addr(a):
    if a is None:
        return bytes(16)
    octets = [int(x) for x in a["ip"].split(".")]
    return bytes([0, 2]) + struct.pack("<H", a["port"]) + bytes(reversed(octets)) + bytes(8)


def read_wire_addr(b):
    port = struct.unpack("<H", b[2:4])[0]
    ip = ".".join(str(x) for x in reversed(b[4:8]))
    return {"ip": ip, "port": port}


def raw_addr(a):
    # A socket address as kept in memory: family (not read), port big-endian, IPv4 in
    # dotted order.
    octets = [int(x) for x in a["ip"].split(".")]
    return struct.pack("<H", 2) + struct.pack(">H", a["port"]) + bytes(octets) + bytes(8)


def read_raw_addr(b):
    port = struct.unpack(">H", b[2:4])[0]
    return {"ip": ".".join(str(x) for x in b[4:8]), "port": port}


def text(s, width):
    """At most width-1 characters, zero padded: the field always ends in a zero byte."""
    raw = (s or "").encode()[: width - 1]
    return raw + bytes(width - len(raw))


def read_text(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


def identity(f, did_width=64):
    return text(f["prefix"], 8) + struct.pack(">I", f["serial"]) + text(f["did"], did_width)


def read_identity(p, did_width=64):
    return {
        "prefix": read_text(p[0:8]),
        "serial": struct.unpack(">I", p[8:12])[0],
        "did": read_text(p[12 : 12 + did_width]),
    }


def result_payload(f, size=4):
    return struct.pack("b", f["result"]) + bytes(size - 1)


# ---------------------------------------------------------------- messages
# Each entry: name -> (encode(fields) -> list of payloads, decode(payload) -> fields)


def enc_empty(_f):
    return [b""]


def dec_empty(_p):
    return {}


def enc_dev_lgn(f, crc=False):
    p = identity(f, 60) + bytes(3) + bytes([f["dev_type"], f["nat"]]) + bytes(f["version"])
    p += wire_addr(f["lan"])
    assert len(p) == 96
    return [p + (bytes(4) if crc else b"")]


def dec_dev_lgn(p):
    d = read_identity(p, 60)
    d.update(
        {
            "dev_type": p[75],
            "nat": p[76],
            "version": list(p[77:80]),
            "lan": read_wire_addr(p[80:96]),
        }
    )
    return d


def enc_p2p_req(f):
    p = identity(f, 60) + bytes([f["flag"]]) + bytes(3) + wire_addr(f["lan"])
    assert len(p) == 92
    return [p]


def dec_p2p_req(p):
    d = read_identity(p, 60)
    d.update({"flag": p[72], "lan": read_wire_addr(p[76:92])})
    return d


def enc_ext(f):
    p = identity(f) + bytes([f["algo"], f["role"], f["mtu"] & 3]) + bytes(9)
    assert len(p) == 88
    return [p]


def dec_ext(p):
    d = read_identity(p)
    if len(p) >= 77:
        d.update({"algo": p[76], "role": p[77], "mtu": p[78] & 3})
    else:
        d.update({"algo": 0})
    return d


def enc_list_req_ack(f):
    addrs = f["addrs"]
    if 8 + 16 * len(addrs) > MAX_PACKET:
        raise ValueError("too many relay servers")
    return [bytes([len(addrs)]) + bytes(3) + b"".join(wire_addr(a) for a in addrs)]


def dec_list_req_ack(p):
    n = struct.unpack("b", p[0:1])[0]
    if n < 0 or 4 + 16 * n > len(p):
        raise ValueError("relay count does not fit the payload")
    return {"addrs": [read_wire_addr(p[4 + 16 * i : 20 + 16 * i]) for i in range(n)]}


def enc_rly_pkt(f):
    p = (
        struct.pack(">I", f["magic"])
        + identity(f)
        + bytes([f["bcord"], f["algo"], f["mtu"] & 3, 0])
    )
    assert len(p) == 84
    return [p]


def dec_rly_pkt(p):
    d = {"magic": struct.unpack(">I", p[0:4])[0]}
    d.update(read_identity(p[4:80]))
    d.update({"bcord": p[80], "algo": p[81], "mtu": p[82] & 3})
    return d


def enc_mgm_remote(f):
    data = bytes.fromhex(f["data"])
    count = max(1, -(-len(data) // 1588))
    out = []
    for i in range(count):
        frag = data[i * 1588 : (i + 1) * 1588]
        out.append(
            bytes([0xF1, f["code2"], f["code1"], 0, i, count]) + struct.pack(">H", len(frag)) + frag
        )
    return out


def dec_mgm_remote(p):
    if p[0] != 0xF1:
        raise ValueError("bad sub-header")
    n = struct.unpack(">H", p[6:8])[0]
    return {
        "code2": p[1],
        "code1": p[2],
        "fragment": p[4],
        "count": p[5],
        "data": p[8 : 8 + n].hex(),
    }


def enc_lan_mreq(f):
    p = text(f.get("prefix"), 8) + struct.pack("<I", f["serial"]) + bytes([f["algo"]]) + bytes(3)
    p += text(f.get("did"), 64)
    assert len(p) == 80
    return [p]


def dec_lan_mreq(p):
    return {
        "prefix": read_text(p[0:8]),
        "serial": struct.unpack("<I", p[8:12])[0],
        "algo": p[12],
        "did": read_text(p[16:80]),
    }


def enc_drw(f):
    return [bytes([0xD1, f["channel"]]) + struct.pack(">H", f["index"]) + bytes.fromhex(f["data"])]


def dec_drw(p):
    if p[0] != 0xD1:
        raise ValueError("bad DRW marker")
    return {"channel": p[1], "index": struct.unpack(">H", p[2:4])[0], "data": p[4:].hex()}


def enc_drw_ack(f):
    idx = f["indices"]
    return [
        bytes([0xD1, f["channel"]])
        + struct.pack(">H", len(idx))
        + b"".join(struct.pack(">H", i) for i in idx)
    ]


def dec_drw_ack(p):
    if p[0] != 0xD1:
        raise ValueError("bad DRW marker")
    n = struct.unpack(">H", p[2:4])[0]
    if len(p) != 4 + 2 * n:
        raise ValueError("count does not match")
    return {
        "channel": p[1],
        "indices": [struct.unpack(">H", p[4 + 2 * i : 6 + 2 * i])[0] for i in range(n)],
    }


def enc_fast_drw(f):
    return [
        bytes([0xD1, f["channel"]])
        + struct.pack(">H", f["index"])
        + bytes.fromhex(f["value8"])
        + bytes(4)
        + bytes.fromhex(f["data"])
    ]


def dec_fast_drw(p):
    return {
        "channel": p[1],
        "index": struct.unpack(">H", p[2:4])[0],
        "value8": p[4:12].hex(),
        "data": p[16:].hex(),
    }


def enc_fast_drw_ack(f):
    idx = f["indices"]
    return [
        bytes([0xD1, f["channel"]])
        + struct.pack(">H", len(idx))
        + bytes.fromhex(f["value8"])
        + bytes(4)
        + b"".join(struct.pack(">H", i) for i in idx)
    ]


def dec_fast_drw_ack(p):
    n = struct.unpack(">H", p[2:4])[0]
    return {
        "channel": p[1],
        "value8": p[4:12].hex(),
        "indices": [struct.unpack(">H", p[16 + 2 * i : 18 + 2 * i])[0] for i in range(n)],
    }


def role_payload(f):
    return [bytes([f["role"], 0, 0, 0])]


def dec_role(p):
    return {"role": p[0]}


CODECS = {
    "hello": (enc_empty, dec_empty),
    "hello_ack": (lambda f: [wire_addr(f["addr"])], lambda p: {"addr": read_wire_addr(p)}),
    "hello_to": (
        lambda f: [wire_addr(f["a1"]) + wire_addr(f["a2"])],
        lambda p: {"a1": read_wire_addr(p[0:16]), "a2": read_wire_addr(p[16:32])},
    ),
    "hello_to_ack": (enc_empty, dec_empty),
    "query_did": (
        lambda f: [f["did"].encode()[:64].ljust(64, b"\0")],
        lambda p: {"did": p[:64].split(b"\0", 1)[0].decode()},
    ),
    "query_did_ack": (
        lambda f: [f["did"].encode()[:64].ljust(64, b"\0")],
        lambda p: {"did": p[:64].split(b"\0", 1)[0].decode()},
    ),
    "dev_lgn": (enc_dev_lgn, dec_dev_lgn),
    "dev_lgn_crc": (lambda f: enc_dev_lgn(f, crc=True), dec_dev_lgn),
    "dev_lgn_ack": (
        lambda f: [result_payload(f)],
        lambda p: {"result": struct.unpack("b", p[:1])[0]},
    ),
    "dev_lgn_ack_crc": (
        lambda f: [result_payload(f, 8)],
        lambda p: {"result": struct.unpack("b", p[:1])[0]},
    ),
    "p2p_req": (enc_p2p_req, dec_p2p_req),
    "p2p_req_ack": (
        lambda f: [result_payload(f)],
        lambda p: {"result": struct.unpack("b", p[:1])[0]},
    ),
    "p2p_req_ack1": (
        lambda f: [struct.pack("b", f["result"]) + bytes(7) + raw_addr(f["raw"])],
        lambda p: {"result": struct.unpack("b", p[:1])[0], "raw": read_raw_addr(p[8:24])},
    ),
    "lan_search": (enc_empty, dec_empty),
    "lan_search_multicast": (enc_lan_mreq, dec_lan_mreq),
    "punch_to": (lambda f: [wire_addr(f["addr"])], lambda p: {"addr": read_wire_addr(p)}),
    "punch_pkt": (lambda f: [identity(f)], read_identity),
    "punch_pkt2": (enc_ext, dec_ext),
    "p2p_rdy": (lambda f: [identity(f)], read_identity),
    "p2p_rdy2": (enc_ext, dec_ext),
    "punch_pkt_dmcast": (enc_ext, dec_ext),
    "rs_lgn": (
        lambda f: [identity(f) + struct.pack(">II", f["v1"], f["v2"])],
        lambda p: dict(
            read_identity(p),
            v1=struct.unpack(">I", p[76:80])[0],
            v2=struct.unpack(">I", p[80:84])[0],
        ),
    ),
    "rs_lgn_ack": (
        lambda f: [result_payload(f)],
        lambda p: {"result": struct.unpack("b", p[:1])[0]},
    ),
    "list_req1": (
        lambda f: [identity(f, 60) + bytes(3) + bytes([f["mode"]])],
        lambda p: dict(read_identity(p, 60), mode=p[75]),
    ),
    "list_req": (enc_empty, dec_empty),
    "list_req_ack": (enc_list_req_ack, dec_list_req_ack),
    "rly_hello": (enc_empty, dec_empty),
    "rly_hello_ack": (enc_empty, dec_empty),
    "rly_port": (enc_empty, dec_empty),
    "rly_port_ack": (
        lambda f: [struct.pack(">IH", f["magic"], f["port"]) + bytes(2)],
        lambda p: {"magic": struct.unpack(">I", p[0:4])[0], "port": struct.unpack(">H", p[4:6])[0]},
    ),
    "rly_p2p_rdy_notif": (
        lambda f: [struct.pack(">I", f["magic"]) + bytes(4) + identity(f)],
        lambda p: dict(read_identity(p[8:84]), magic=struct.unpack(">I", p[0:4])[0]),
    ),
    "byte_count": (
        lambda f: [struct.pack(">I", f["count"])],
        lambda p: {"count": struct.unpack(">I", p[0:4])[0]},
    ),
    "rly_req": (
        lambda f: [identity(f) + wire_addr(f["rly"]) + struct.pack(">I", f["magic"])],
        lambda p: dict(
            read_identity(p), rly=read_wire_addr(p[76:92]), magic=struct.unpack(">I", p[92:96])[0]
        ),
    ),
    "rly_req_ack": (
        lambda f: [result_payload(f)],
        lambda p: {"result": struct.unpack("b", p[:1])[0]},
    ),
    "rly_to": (
        lambda f: [wire_addr(f["addr"]) + struct.pack(">I", f["magic"])],
        lambda p: {"addr": read_wire_addr(p[0:16]), "magic": struct.unpack(">I", p[16:20])[0]},
    ),
    "rly_pkt": (enc_rly_pkt, dec_rly_pkt),
    "rly_rdy": (
        lambda f: [identity(f) + bytes([f["algo"]]) + bytes(11)],
        lambda p: dict(read_identity(p), algo=p[76] if len(p) >= 77 else 0),
    ),
    "sdev_run": (enc_empty, dec_empty),
    "sdev_lgn": (lambda f: [identity(f)], read_identity),
    "sdev_lgn_crc": (lambda f: [identity(f) + bytes(4)], read_identity),
    "sdev_lgn_ack": (lambda f: [wire_addr(f["addr"])], lambda p: {"addr": read_wire_addr(p)}),
    "sdev_lgn_ack_crc": (
        lambda f: [wire_addr(f["addr"]) + bytes(4)],
        lambda p: {"addr": read_wire_addr(p[0:16])},
    ),
    "alive": (enc_empty, dec_empty),
    "alive_ack": (enc_empty, dec_empty),
    "alive2": (role_payload, dec_role),
    "alive_ack2": (role_payload, dec_role),
    "close": (enc_empty, dec_empty),
    "mgm_dump_login_did": (enc_empty, dec_empty),
    "mgm_dump_login_did_detail": (enc_empty, dec_empty),
    "mgm_dump_login_did_1": (lambda f: [identity(f)], read_identity),
    "mgm_log_control": (lambda f: [bytes([f["control"], 0, 0, 0])], lambda p: {"control": p[0]}),
    "mgm_dump_sdev_list": (
        lambda f: [text(f["text"], 15) + bytes([f["value"]])],
        lambda p: {"text": read_text(p[0:15]), "value": p[15]},
    ),
    "mgm_remote_management": (enc_mgm_remote, dec_mgm_remote),
    "drw": (enc_drw, dec_drw),
    "drw_ack": (enc_drw_ack, dec_drw_ack),
    "fast_drw": (enc_fast_drw, dec_fast_drw),
    "fast_drw_ack": (enc_fast_drw_ack, dec_fast_drw_ack),
}


def encode(name, fields):
    enc, _ = CODECS[name]
    return [header(TYPES[name], p) for p in enc(fields)]


def decode(name, dgram):
    msg_type, payload = parse_header(dgram)
    if msg_type != TYPES[name]:
        raise ValueError("type 0x%02X is not %s" % (msg_type, name))
    return CODECS[name][1](payload)


# ---------------------------------------------------------------- golden vectors

LAN = {"ip": "192.168.1.10", "port": 32108}
PEER = {"ip": "10.20.30.40", "port": 60722}
RELAY = {"ip": "172.16.5.6", "port": 1234}
ID = {"prefix": "nmy", "serial": 0x01020304, "did": "ABCD-123456-EFGHI"}
LONG_ID = {"prefix": "PREFIXTOOLONG", "serial": 0xFFFFFFFE, "did": "X" * 64}
EXT = dict(ID, algo=1, role=2, mtu=1)


def vector_fields():
    return [
        ("hello", {}),
        ("hello_ack", {"addr": LAN}),
        ("hello_to", {"a1": LAN, "a2": PEER}),
        ("hello_to_ack", {}),
        ("query_did", {"did": "Q" * 64}),
        ("query_did_ack", {"did": "ABC-000001-XYZ"}),
        ("dev_lgn", dict(ID, nat=3, version=[3, 0, 24], lan=LAN, dev_type=1)),
        ("dev_lgn", dict(LONG_ID, nat=0, version=[1, 2, 3], lan=PEER, dev_type=7)),
        ("dev_lgn_crc", dict(ID, nat=2, version=[3, 0, 24], lan=LAN, dev_type=1, key="k")),
        ("dev_lgn_ack", {"result": -3}),
        ("dev_lgn_ack_crc", {"result": 0}),
        ("p2p_req", dict(ID, flag=0, lan=LAN)),
        ("p2p_req", dict(LONG_ID, flag=5, lan=PEER)),
        ("p2p_req_ack", {"result": -2}),
        ("p2p_req_ack1", {"result": 0, "raw": LAN}),
        ("lan_search", {}),
        ("lan_search_multicast", dict(ID, algo=1)),
        ("punch_to", {"addr": PEER}),
        ("punch_pkt", dict(ID)),
        ("punch_pkt", dict(LONG_ID)),
        ("punch_pkt2", dict(EXT)),
        ("p2p_rdy", dict(ID)),
        ("p2p_rdy2", dict(ID, algo=1, role=1, mtu=3)),
        ("punch_pkt_dmcast", dict(ID, algo=1, role=1, mtu=1)),
        ("rs_lgn", dict(ID, v1=0xDEADBEEF, v2=7)),
        ("rs_lgn_ack", {"result": 1}),
        ("list_req1", dict(ID, mode=1)),
        ("list_req", {}),
        ("list_req_ack", {"addrs": [LAN, PEER, RELAY]}),
        ("rly_hello", {}),
        ("rly_hello_ack", {}),
        ("rly_port", {}),
        ("rly_port_ack", {"magic": 0x11223344, "port": 40000}),
        ("rly_p2p_rdy_notif", dict(ID, magic=0xCAFEBABE)),
        ("byte_count", {"count": 123456789}),
        ("rly_req", dict(ID, rly=RELAY, magic=0x0A0B0C0D)),
        ("rly_req_ack", {"result": -1}),
        ("rly_to", {"addr": RELAY, "magic": 0x55667788}),
        ("rly_pkt", dict(ID, bcord=0, magic=0x99AABBCC, algo=1, mtu=1)),
        ("rly_rdy", dict(ID, algo=1)),
        ("sdev_run", {}),
        ("sdev_lgn", dict(ID)),
        ("sdev_lgn_crc", dict(ID, key="k")),
        ("sdev_lgn_ack", {"addr": PEER}),
        ("sdev_lgn_ack_crc", {"addr": PEER, "key": "k"}),
        ("alive", {}),
        ("alive_ack", {}),
        ("alive2", {"role": 1}),
        ("alive_ack2", {"role": 2}),
        ("close", {}),
        ("mgm_dump_login_did", {}),
        ("mgm_dump_login_did_detail", {}),
        ("mgm_dump_login_did_1", dict(ID)),
        ("mgm_log_control", {"control": 9}),
        ("mgm_dump_sdev_list", {"text": "SUPERDEVICELIST", "value": 4}),
        ("mgm_remote_management", {"code1": 0x12, "code2": 0x34, "data": ""}),
        (
            "mgm_remote_management",
            {"code1": 1, "code2": 2, "data": bytes(range(256)).hex() * 6 + "ab" * 53},
        ),
        ("drw", {"channel": 2, "index": 65535, "data": "00112233445566778899"}),
        ("drw_ack", {"channel": 3, "indices": [65534, 65535, 0, 1]}),
        ("fast_drw", {"channel": 1, "index": 7, "value8": "0102030405060708", "data": "cafe"}),
        ("fast_drw_ack", {"channel": 0, "value8": "0000000000000000", "indices": [5, 6]}),
    ]


def vectors():
    out = []
    for name, fields in vector_fields():
        dgrams = encode(name, fields)
        out.append(
            {
                "name": name,
                "type": TYPES[name],
                "fields": fields,
                "datagrams": [d.hex() for d in dgrams],
                "decoded": [decode(name, d) for d in dgrams],
            }
        )
    return out


def main(argv):
    if len(argv) >= 2 and argv[1] == "vectors":
        json.dump(vectors(), sys.stdout, indent=1)
        return 0
    if len(argv) >= 2 and argv[1] == "decode":
        items = json.load(sys.stdin)
        out = []
        for item in items:
            try:
                dec = [decode(item["name"], bytes.fromhex(h)) for h in item["datagrams"]]
                out.append({"name": item["name"], "decoded": dec})
            except (ValueError, KeyError, IndexError, struct.error) as e:
                out.append({"name": item["name"], "error": str(e)})
        json.dump(out, sys.stdout)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
