#!/usr/bin/env python3
"""The relay device on the host's side of the virtual machine's serial lines.

QEMU offers each line as a Unix socket: COM1 (the guest's 16550 UART,
/dev/ttyS0) and two FTDI USB adapters of one model, told apart by their
serial numbers: "usb" (RLA0001, /dev/ttyUSB0 when plugged in first) and
"usb2" (RLB0002). An adapter is on the guest's USB bus only while something
is connected to its socket, so connecting plugs it in and closing the
connection pulls it out.

The scenarios in the guest command the device over a third line, the guest's
/dev/ttyS2, one command a line, and read one answer line back:
  plug USB | unplug USB          plug an adapter in, pull it out
  answer LINE TEXT MS            answer each store request ("d" ...) with TEXT
                                 after MS; TEXT "-" means stay silent
  pull-on-request MS             instead of answering on usb, pull the adapter
                                 out MS after a request begins
  send LINE HEX                  send these bytes now
  received LINE                  the bytes received since the last look, in hex
  result CODE                    the scenarios' outcome; the device then ends
LINE is com1, usb or usb2; USB is usb or usb2. Answers are "ok ..." or
"error ...". Everything received
and done is also logged, one event a line, to the log file.
"""

import argparse
import os
import selectors
import socket
import sys
import time

# How long the line is quiet before a "d" begins a new request.
REQUEST_GAP = 0.1


class Line:
    def __init__(self, name, path, device):
        self.name = name
        self.path = path
        self.device = device
        self.sock = None
        self.received = bytearray()
        self.answer = b"o"
        self.delay = 0.2
        self.last_received = 0.0
        self.pull_after = None

    def connect(self):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.connect(self.path)
        sock.setblocking(False)
        self.sock = sock
        self.device.selector.register(sock, selectors.EVENT_READ, self)

    def disconnect(self):
        if self.sock is None:
            return
        self.device.selector.unregister(self.sock)
        self.sock.close()
        self.sock = None
        self.device.cancel(self)

    def on_readable(self):
        try:
            data = self.sock.recv(4096)
        except OSError:
            data = b""
        if not data:
            self.device.log(f"{self.name} closed by QEMU")
            self.disconnect()
            return
        self.device.log(f"{self.name} received {data.hex()}")
        now = time.monotonic()
        # A request is a "d" after a quiet line: the bytes of one come in
        # close together, and any of them may be a "d" as well.
        starts = data.startswith(b"d") and now - self.last_received > REQUEST_GAP
        self.last_received = now
        if starts:
            # The answer's delay counts from the request's first byte, as a
            # real device starts its EEPROM write while the rest comes in.
            if self.pull_after is not None:
                self.device.at(self.pull_after, self, self.pull)
            elif self.answer:
                self.device.at(self.delay, self, self.reply)
        self.received += data

    def reply(self):
        self.send(self.answer)

    def pull(self):
        self.device.log(f"{self.name} pulled during a request")
        self.pull_after = None
        self.disconnect()

    def send(self, data):
        if self.sock is None:
            return False
        self.sock.setblocking(True)
        try:
            self.sock.sendall(data)
        finally:
            self.sock.setblocking(False)
        self.device.log(f"{self.name} sent {data.hex()}")
        return True


class Device:
    def __init__(self, args):
        self.selector = selectors.DefaultSelector()
        self.timers = []
        self.logfile = open(args.log, "a", buffering=1)
        self.lines = {"com1": Line("com1", args.com1, self),
                      "usb": Line("usb", args.usb, self),
                      "usb2": Line("usb2", args.usb2, self)}
        self.result = None
        self.control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.control.connect(args.control)
        self.selector.register(self.control, selectors.EVENT_READ, None)
        self.pending = b""
        self.lines["com1"].connect()

    def log(self, text):
        self.logfile.write(f"{time.monotonic():.3f} {text}\n")

    def at(self, delay, line, action):
        self.timers.append((time.monotonic() + delay, line, action))

    def cancel(self, line):
        self.timers = [t for t in self.timers if t[1] is not line]

    def command(self, words):
        if not words:
            return "error empty"
        verb, rest = words[0], words[1:]
        line = self.lines.get(rest[0]) if rest else None
        if verb == "plug" and line:
            if line.sock is None:
                line.connect()
            return "ok"
        if verb == "unplug" and line:
            line.disconnect()
            return "ok"
        if verb == "answer" and line and len(rest) == 3:
            line.answer = b"" if rest[1] == "-" else rest[1].encode("latin-1")
            line.delay = int(rest[2]) / 1000
            line.pull_after = None
            return "ok"
        if verb == "pull-on-request" and len(rest) == 1:
            self.lines["usb"].pull_after = int(rest[0]) / 1000
            return "ok"
        if verb == "send" and line and len(rest) == 2:
            return "ok" if line.send(bytes.fromhex(rest[1])) else "error unplugged"
        if verb == "received" and line:
            data = bytes(line.received)
            line.received.clear()
            return f"ok {data.hex()}"
        if verb == "result" and len(rest) == 1:
            self.result = int(rest[0])
            return "ok"
        return "error unknown command " + " ".join(words)

    def on_control(self):
        data = self.control.recv(4096)
        if not data:
            raise SystemExit("the control line closed")
        self.pending += data
        while b"\n" in self.pending:
            raw, self.pending = self.pending.split(b"\n", 1)
            text = raw.decode("latin-1").strip()
            if not text:
                continue
            self.log(f"command {text}")
            answer = self.command(text.split())
            self.log(f"answer {answer}")
            self.control.sendall(answer.encode("latin-1") + b"\n")

    def run(self):
        while self.result is None:
            now = time.monotonic()
            due = [t for t in self.timers if t[0] <= now]
            self.timers = [t for t in self.timers if t[0] > now]
            for _, _, action in due:
                action()
            timeout = min((t[0] for t in self.timers), default=now + 1) - time.monotonic()
            for key, _ in self.selector.select(max(0.0, timeout)):
                if key.data is None:
                    self.on_control()
                else:
                    key.data.on_readable()
        for line in self.lines.values():
            line.disconnect()
        return self.result


def wait_for_sockets(paths, limit):
    deadline = time.monotonic() + limit
    while not all(os.path.exists(p) for p in paths):
        if time.monotonic() > deadline:
            raise SystemExit("QEMU did not make its sockets: " + " ".join(paths))
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--com1", required=True)
    parser.add_argument("--usb", required=True)
    parser.add_argument("--usb2", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--result", required=True, help="file to write the outcome to")
    args = parser.parse_args()
    wait_for_sockets([args.com1, args.usb, args.usb2, args.control], 30)
    result = Device(args).run()
    with open(args.result, "w") as out:
        out.write(f"{result}\n")


if __name__ == "__main__":
    sys.exit(main())
