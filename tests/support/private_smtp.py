"""A mail server of the test's own, on loopback, for the tests that send mail.

Runs Debian's aiosmtpd (start it with /usr/bin/python3, which sees Debian's packages) on three
listeners, each on a free port the system chooses:

  plain     no encryption, no login
  starttls  offers STARTTLS and requires it, then a login (AUTH LOGIN or PLAIN)
  tls       encrypted from the first byte (implicit TLS), then a login

The ports are printed as one JSON line on stdout once all three listen. Every message that
arrives is kept under DIR/messages/NNNN/: the raw message as it came ("message.eml"), and
"meta.json" with the envelope, whether the session was encrypted, who logged in, the subject
decoded by Python's email package, and every leaf part of the message with its content type,
file name and decoded payload ("part-N.bin").

Answers on demand: before a transaction the test may append lines to DIR/replies, each
"STAGE CODE TEXT" (answer CODE TEXT at STAGE instead of going on) or "STAGE wait SECONDS" (wait,
then go on). STAGE is MAIL, RCPT or DATA. Each line is used once, first line first. A client that
goes away during a wait ends it: the transaction is dropped, as a server drops a message whose
client left before the answer, and the STAGE is appended as a line to DIR/abandoned.
"""

import argparse
import asyncio
import email
import email.header
import email.policy
import json
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Keeper:
    def __init__(self, directory, user, password):
        self.directory = directory
        self.user = user.encode()
        self.password = password.encode()
        self.count = 0

    def _directive(self, stage):
        path = os.path.join(self.directory, "replies")
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None
        for i, line in enumerate(lines):
            if line.split(" ", 1)[0] == stage:
                del lines[i]
                with open(path + ".new", "w", encoding="utf-8") as f:
                    f.write("".join(l + "\n" for l in lines))
                os.replace(path + ".new", path)
                return line.split(" ", 1)[1] if " " in line else ""
        return None

    async def _answer(self, stage, otherwise):
        while True:
            directive = self._directive(stage)
            if directive is None:
                return otherwise
            if directive.startswith("wait "):
                try:
                    await asyncio.sleep(float(directive.split()[1]))
                except asyncio.CancelledError:
                    with open(os.path.join(self.directory, "abandoned"), "a",
                              encoding="utf-8") as f:
                        f.write(stage + "\n")
                    raise
                continue
            return directive

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        answer = await self._answer("MAIL", None)
        if answer is not None:
            return answer
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        answer = await self._answer("RCPT", None)
        if answer is not None:
            return answer
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        answer = await self._answer("DATA", None)
        if answer is not None:
            return answer
        self.count += 1
        folder = os.path.join(self.directory, "messages", "%04d" % self.count)
        staging = folder + ".part"
        os.makedirs(staging)
        raw = envelope.original_content or envelope.content
        with open(os.path.join(staging, "message.eml"), "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in message.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            name = "part-%d.bin" % len(parts)
            with open(os.path.join(staging, name), "wb") as f:
                f.write(payload)
            parts.append({
                "contentType": part.get_content_type(),
                "charset": part.get_content_charset() or "",
                "fileName": part.get_filename() or "",
                "disposition": part.get_content_disposition() or "",
                "transferEncoding": part.get("Content-Transfer-Encoding", ""),
                "file": name,
            })
        meta = {
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "encrypted": server.transport.get_extra_info("ssl_object") is not None,
            "login": session.auth_data.login.decode() if isinstance(
                session.auth_data, LoginPassword) else "",
            "rawSubject": str(email.message_from_bytes(
                raw, policy=email.policy.compat32).get("Subject", "")),
            "subject": str(message.get("Subject", "")),
            "from": str(message.get("From", "")),
            "to": str(message.get("To", "")),
            "date": str(message.get("Date", "")),
            "messageId": str(message.get("Message-ID", "")),
            "parts": parts,
        }
        with open(os.path.join(staging, "meta.json"), "w", encoding="utf-8") as f:
            json.dump(meta, f, ensure_ascii=False)
        # Whole or not at all: a test never reads a message still being written.
        os.rename(staging, folder)
        return "250 2.0.0 Message accepted for delivery"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
              and auth_data.password == self.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


async def serve(args):
    keeper = Keeper(args.dir, args.user, args.password)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    loop = asyncio.get_running_loop()

    def plain():
        return SMTP(keeper, hostname="private-smtp", data_size_limit=64 * 1024 * 1024)

    def starttls():
        return SMTP(keeper, hostname="private-smtp", data_size_limit=64 * 1024 * 1024,
                    tls_context=context, require_starttls=True, auth_required=True,
                    authenticator=keeper.authenticate)

    def tls():
        # The connection is encrypted before the first word, which aiosmtpd's check for
        # STARTTLS does not see: allow the login without it.
        return SMTP(keeper, hostname="private-smtp", data_size_limit=64 * 1024 * 1024,
                    auth_required=True, auth_require_tls=False,
                    authenticator=keeper.authenticate)

    servers = {
        "plain": await loop.create_server(plain, "127.0.0.1", 0),
        "starttls": await loop.create_server(starttls, "127.0.0.1", 0),
        "tls": await loop.create_server(tls, "127.0.0.1", 0, ssl=context),
    }
    ports = {name: s.sockets[0].getsockname()[1] for name, s in servers.items()}
    print(json.dumps(ports), flush=True)
    # Ends when the test closes our input (or dies), so no server outlives its test.
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    await reader.read()


def main():
    # aiosmtpd warns about a login without STARTTLS, which the implicit-TLS listener is.
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
