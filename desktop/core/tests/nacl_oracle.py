"""PyNaCl as the independent check of the password sealing.

Reads one JSON object from standard input and prints one JSON object:
  {"op": "open", "serverSecret", "clientPublic", "nonce", "sealed"}  -> {"message"} or {"error"}
  {"op": "seal", "clientSecret", "serverPublic", "nonce", "message"} -> {"sealed"}
  {"op": "keypair"} -> {"publicKey", "secretKey"}
Keys, nonces and boxes are standard Base64; messages are Base64 of their bytes.
"""
import base64
import json
import sys

from nacl.public import Box, PrivateKey, PublicKey


def d(text):
    return base64.b64decode(text, validate=True)


def e(data):
    return base64.b64encode(data).decode("ascii")


def main():
    req = json.load(sys.stdin)
    if req["op"] == "open":
        box = Box(PrivateKey(d(req["serverSecret"])), PublicKey(d(req["clientPublic"])))
        try:
            out = {"message": e(box.decrypt(d(req["sealed"]), d(req["nonce"])))}
        except Exception as ex:
            out = {"error": str(ex)}
    elif req["op"] == "seal":
        box = Box(PrivateKey(d(req["clientSecret"])), PublicKey(d(req["serverPublic"])))
        out = {"sealed": e(box.encrypt(d(req["message"]), d(req["nonce"])).ciphertext)}
    else:
        key = PrivateKey.generate()
        out = {"publicKey": e(bytes(key.public_key)), "secretKey": e(bytes(key))}
    json.dump(out, sys.stdout)


main()
