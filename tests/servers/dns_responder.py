#!/usr/bin/env python3
"""UDP DNS responder on 127.0.0.1 that resolves test host names only.

By default dns-only.vexaro.test -> 127.0.0.1 (a name the hosts file does not hold).
A and AAAA questions about a known name get its IPv4 address / an empty answer;
every other name gets NXDOMAIN. Questions are recorded in arrival order.

Python:
    from dns_responder import DnsResponder
    with DnsResponder() as dns:                 # port 0: any free port
        dns_servers = f"127.0.0.1:{dns.port}"   # for CURLOPT_DNS_SERVERS
        ...
        dns.queries                             # [(name, qtype)], e.g. ("dns-only.vexaro.test", 1)

Command line: dns_responder.py --port 5353 [--name NAME=IP ...]
"""
import argparse
import socket
import struct
import threading

TEST_HOST = "dns-only.vexaro.test"
TYPE_A, TYPE_AAAA = 1, 28


def _parse_question(packet):
    """(id, flags, name, qtype, end offset of the question) of a query."""
    query_id, flags, qdcount = struct.unpack("!HHH", packet[:6])
    if qdcount < 1:
        raise ValueError("no question")
    labels, offset = [], 12
    while True:
        length = packet[offset]
        offset += 1
        if length == 0:
            break
        if length & 0xC0:
            raise ValueError("compressed question name")
        labels.append(packet[offset:offset + length].decode("ascii").lower())
        offset += length
    qtype, _qclass = struct.unpack("!HH", packet[offset:offset + 4])
    return query_id, flags, ".".join(labels), qtype, offset + 4


def answer(packet, names):
    """The response to PACKET given the {name: ipv4} table."""
    query_id, flags, name, qtype, question_end = _parse_question(packet)
    question = packet[12:question_end]
    recursion_desired = flags & 0x0100
    known = name in names
    rcode = 0 if known else 3
    answers = b""
    if known and qtype == TYPE_A:
        # Name pointer to offset 12 (the question's name), class IN, TTL 60.
        answers = struct.pack("!HHHIH", 0xC00C, TYPE_A, 1, 60, 4)
        answers += socket.inet_aton(names[name])
    header = struct.pack("!HHHHHH", query_id, 0x8400 | recursion_desired | 0x0080 | rcode,
                         1, 1 if answers else 0, 0, 0)
    return header + question + answers


class DnsResponder:
    def __init__(self, port=0, names=None):
        self.names = {TEST_HOST: "127.0.0.1"} if names is None else dict(names)
        self.queries = []
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.bind(("127.0.0.1", port))
        self._socket.settimeout(0.2)
        self._stopping = threading.Event()
        self._thread = None

    @property
    def port(self):
        return self._socket.getsockname()[1]

    def _serve(self):
        while not self._stopping.is_set():
            try:
                packet, client = self._socket.recvfrom(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            try:
                _, _, name, qtype, _ = _parse_question(packet)
                self.queries.append((name, qtype))
                self._socket.sendto(answer(packet, self.names), client)
            except (ValueError, IndexError, struct.error, UnicodeDecodeError):
                continue  # not a query we understand: no answer

    def start(self):
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stopping.set()
        if self._thread:
            self._thread.join(2)
        self._socket.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def main():
    parser = argparse.ArgumentParser(description="Loopback DNS responder for test names")
    parser.add_argument("--port", type=int, default=5353)
    parser.add_argument("--name", action="append", default=[], metavar="NAME=IP")
    args = parser.parse_args()
    names = dict(item.split("=", 1) for item in args.name) or None
    responder = DnsResponder(args.port, names).start()
    print(f"DNS on 127.0.0.1:{responder.port} for {', '.join(responder.names)}", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        responder.stop()


if __name__ == "__main__":
    main()
