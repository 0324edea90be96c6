#pragma once

// The player names the URL stream core's requests, responses and stream interfaces as its own;
// this is their forward declaration for headers that only point to them.
namespace urlstream {
struct URLSendRequest;
struct URLRequestOptions;
struct URLReadRequest;
struct URLResponse;
class URLReadSink;
class StartableURLStream;
class URLStreamSource;
class URLStreamQueue;
}

namespace player {
using URLSendRequest = urlstream::URLSendRequest;
using URLRequestOptions = urlstream::URLRequestOptions;
using URLReadRequest = urlstream::URLReadRequest;
using URLResponse = urlstream::URLResponse;
using URLReadSink = urlstream::URLReadSink;
using StartableURLStream = urlstream::StartableURLStream;
using URLStreamSource = urlstream::URLStreamSource;
using URLStreamQueue = urlstream::URLStreamQueue;
}
