#!/usr/bin/env python3
"""A scripted WebDAV server that misbehaves on purpose, for the remote client's tests.

Serves TLS on 127.0.0.1 on two ports: the main one answers by path (see ROUTES), the second is
"another origin" that only records what reaches it. Every request on either port is logged as one
JSON line (port, method, path, whether an Authorization header came, body and a few headers). Prints "PORT OTHER_PORT"
once both listen.
"""
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

MIB = 1 << 20
log_lock = threading.Lock()


def multistatus(responses):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:">'
            + ''.join(responses) + '</D:multistatus>').encode()


def response(href, folder=False, length=None, name=None):
    props = '<D:resourcetype>' + ('<D:collection/>' if folder else '') + '</D:resourcetype>'
    if length is not None:
        props += f'<D:getcontentlength>{length}</D:getcontentlength>'
    if name is not None:
        props += f'<D:displayname>{name}</D:displayname>'
    return (f'<D:response><D:href>{href}</D:href><D:propstat><D:prop>{props}</D:prop>'
            '<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>')


def padded(prefix, size):
    head = ('<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:">'
            + response(prefix + 'a.txt', length=1)).encode()
    tail = b'</D:multistatus>'
    return head + b' ' * (size - len(head) - len(tail)) + tail


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    other_port = 0
    log_path = ''

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {'port': self.server.server_address[1], 'method': self.command, 'path': self.path,
                 'authorization': 'Authorization' in self.headers, 'body': body.decode('utf-8', 'replace'),
                 'depth': self.headers.get('Depth'), 'content_type': self.headers.get('Content-Type'),
                 'user_agent': self.headers.get('User-Agent')}
        with log_lock, open(self.log_path, 'a') as log:
            log.write(json.dumps(entry) + '\n')

    def send(self, status, body=b'', headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def endless(self):
        self.send_response(207 if self.command == 'PROPFIND' else 200)
        self.send_header('Transfer-Encoding', 'chunked')
        self.end_headers()
        chunk = b' ' * 65536
        head = b'<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">'
        try:
            self.wfile.write(b'%x\r\n%s\r\n' % (len(head), head))
            while True:
                self.wfile.write(b'%x\r\n%s\r\n' % (len(chunk), chunk))
        except OSError:
            pass

    def sized(self, size):
        self.send_response(200)
        self.send_header('Content-Length', str(size))
        self.end_headers()
        block = b'x' * MIB
        left = size
        try:
            while left:
                n = min(left, len(block))
                self.wfile.write(block[:n])
                left -= n
        except OSError:
            pass

    def handle_any(self):
        length = int(self.headers.get('Content-Length') or 0)
        self.record(self.rfile.read(length) if length else b'')
        path = self.path
        if self.server.server_address[1] == Handler.other_port:
            return self.send(200, b'stolen')
        if path.startswith('/redirect/'):
            return self.send(301, b'', [('Location', f'https://127.0.0.1:{Handler.other_port}/stolen/')])
        if path.startswith('/status/'):
            return self.send(int(path.split('/')[2]))
        if path == '/many/':
            body = multistatus([response('/many/', True)]
                               + [response(f'/many/f{i:03}.txt', length=i) for i in range(600)])
            return self.send(207, body)
        if path == '/nohref/':
            return self.send(207, multistatus([response('/nohref/a.txt'), '<D:response><D:propstat/></D:response>']))
        if path == '/otherhost/':
            return self.send(207, multistatus([response('https://elsewhere.example/otherhost/x.txt'),
                                               response('/outside/y.txt'), response('/otherhost/ok.txt')]))
        if path == '/doctype/':
            body = ('<?xml version="1.0"?>\n<!DOCTYPE m [<!ENTITY x "boom">]>\n'
                    '<D:multistatus xmlns:D="DAV:">' + response('/doctype/&x;.txt') + '</D:multistatus>')
            return self.send(207, body.encode())
        if path == '/notutf8/':
            return self.send(207, multistatus([response('/notutf8/a.txt')]).replace(b'a.txt', b'\xff.txt'))
        if path == '/selfroot/':
            return self.send(207, multistatus([response('/selfroot/', True), response('/selfroot/My%20File.txt', length=5),
                                               response('/selfroot/Docs/', True, name='  ')]))
        if path == '/selfroot/My%20File.txt':
            return self.send(200, b'hello')
        if path.startswith('/endless/'):
            return self.endless()
        if path.startswith('/huge/'):
            self.send_response(207 if self.command == 'PROPFIND' else 200)
            self.send_header('Content-Length', str(5 * 1000 * 1000 * 1000))
            self.end_headers()
            time.sleep(30)
            return
        if path == '/exact4m/':
            return self.send(207, padded('/exact4m/', 4 * MIB))
        if path == '/over4m/':
            return self.send(207, padded('/over4m/', 4 * MIB + 1))
        if path == '/big/':
            return self.send(207, multistatus([response('/big/exact64m', length=64 * MIB),
                                               response('/big/over64m', length=64 * MIB + 1)]))
        if path == '/big/exact64m':
            return self.sized(64 * MIB)
        if path == '/big/over64m':
            return self.sized(64 * MIB + 1)
        if path.startswith('/stall/'):
            time.sleep(3600)
            return
        return self.send(404)

    do_GET = do_PROPFIND = do_MKCOL = do_MOVE = do_DELETE = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    cert, key, log_path = sys.argv[1:4]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    Handler.log_path = log_path
    servers = []
    for _ in range(2):
        server = Server(('127.0.0.1', 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        servers.append(server)
    Handler.other_port = servers[1].server_address[1]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(servers[0].server_address[1], servers[1].server_address[1], flush=True)
    threading.Event().wait()


if __name__ == '__main__':
    main()
