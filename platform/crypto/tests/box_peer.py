"""PyNaCl side of the box interoperability test. All values are hex on the command line.

  box_peer.py seal <recipient-public> <message>   -> "<sender-public> <nonce> <sealed>"
  box_peer.py open <sealed> <nonce> <sender-public> <recipient-secret>   -> "<message>"
Exit status 1 when a box does not open.
"""
import sys

from nacl.exceptions import CryptoError
from nacl.public import Box, PrivateKey, PublicKey
from nacl.utils import random


def main(argv):
    h = bytes.fromhex
    if argv[1] == "seal":
        sender = PrivateKey.generate()
        nonce = random(Box.NONCE_SIZE)
        sealed = Box(sender, PublicKey(h(argv[2]))).encrypt(h(argv[3]), nonce).ciphertext
        print(bytes(sender.public_key).hex(), nonce.hex(), sealed.hex())
        return 0
    if argv[1] == "open":
        box = Box(PrivateKey(h(argv[5])), PublicKey(h(argv[4])))
        try:
            print(box.decrypt(h(argv[2]), h(argv[3])).hex())
        except CryptoError:
            return 1
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
