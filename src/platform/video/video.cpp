// The video writer on FFmpeg's libraries: H.264 in MP4, VP9 in WebM, GIF.
// Timestamps count retrace periods (1/70 s; GIF: 1/100 s, its own unit),
// so a picture lasts exactly as long as it stood on the screen.
#include "video.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "scaler.h"

namespace vpc {

namespace {

enum class Kind { Mp4, Webm, Gif };

bool ends_with(const std::string& s, const char* tail)
{
    std::size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

bool kind_of(const std::string& path, Kind& kind)
{
    if (ends_with(path, ".mp4")) kind = Kind::Mp4;
    else if (ends_with(path, ".webm")) kind = Kind::Webm;
    else if (ends_with(path, ".gif")) kind = Kind::Gif;
    else return false;
    return true;
}

std::string av_message(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

} // namespace

struct VideoWriter::Impl {
    Kind kind = Kind::Mp4;
    std::string path;
    int w = 0, h = 0;
    AVFormatContext* oc = nullptr;
    AVCodecContext* c = nullptr;
    AVStream* st = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* out = nullptr;
    AVPacket* pkt = nullptr;
    bool header_written = false;
    AVRational unit{1, 70};  // of the file's timestamps
    std::string failure;  // the first thing that went wrong

    // The window's scaling for MP4 and WebM, into 32-bit pixels kept
    // between frames (only what changed is drawn again).
    Scaler graphics, text;
    std::vector<std::uint32_t> bgra;
    std::uint32_t lut[256] = {};
    std::uint8_t lut_rgb[768] = {};
    bool lut_valid = false;
    int drawn = -1;  // 0 graphics, 1 text, -1 nothing yet
    // GIF: the same picture rectangle by nearest picture pixel, no blend,
    // so that every pixel is one of the frame's palette colours.
    std::vector<int> gif_cols[2], gif_rows[2];
    std::vector<std::uint8_t> text_px;

    // The picture waiting for the next one to tell how long it stood.
    bool pending = false;
    bool pending_is_text = false;
    std::unique_ptr<Frame> pending_frame = std::make_unique<Frame>();
    std::unique_ptr<TextFrame> pending_text = std::make_unique<TextFrame>();
    std::uint64_t pending_period = 0;

    std::uint64_t frames = 0, periods = 0;
    std::int64_t gif_end = 0;  // where the last GIF picture ended
    std::int64_t last_duration = 0;
    // Frames the encoder still holds: what it was told (a frame's number:
    // MP4 and WebM encoders spend their bits by a frame's length, and a
    // picture that stood for a minute is worth no more than one of play),
    // and the time and length it has in the file.
    struct Held {
        std::int64_t told, pts, duration;
    };
    std::deque<Held> held;

    ~Impl() { close(); }

    void close()
    {
        if (sws) sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&out);
        av_packet_free(&pkt);
        avcodec_free_context(&c);
        if (oc) {
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
            oc = nullptr;
        }
    }

    void fail(const std::string& what)
    {
        if (failure.empty()) failure = what;
    }

    // Timestamps in the stream's own unit.
    std::int64_t stamp(std::uint64_t period) const
    {
        // The video's time is the machine's: the first picture stands
        // for the blank screen before it too.
        std::uint64_t p = period;
        if (kind == Kind::Gif) return static_cast<std::int64_t>((p * 100 + 35) / 70);
        return static_cast<std::int64_t>(p);
    }

    bool set_up(std::string& error)
    {
        const char* format = kind == Kind::Mp4 ? "mp4" : kind == Kind::Webm ? "webm" : "gif";
        const char* encoder = kind == Kind::Mp4 ? "libx264" : kind == Kind::Webm ? "libvpx-vp9" : "gif";
        const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
        if (!codec) {
            error = std::string("this FFmpeg has no ") + encoder + " encoder";
            return false;
        }
        // "file:" keeps a name such as "http:x.mp4" or "pipe:1.gif" a file name.
        std::string url = "file:" + std::filesystem::absolute(path).string();
        int err = avformat_alloc_output_context2(&oc, nullptr, format, url.c_str());
        if (err < 0 || !oc) {
            error = "cannot make a " + std::string(format) + " file: " + av_message(err);
            return false;
        }
        st = avformat_new_stream(oc, nullptr);
        c = avcodec_alloc_context3(codec);
        out = av_frame_alloc();
        pkt = av_packet_alloc();
        if (!st || !c || !out || !pkt) {
            error = "out of memory";
            return false;
        }
        c->width = w;
        c->height = h;
        c->sample_aspect_ratio = {1, 1};
        unit = kind == Kind::Gif ? AVRational{1, 100} : AVRational{1, static_cast<int>(kRetraceHz)};
        c->time_base = kind == Kind::Gif ? unit : AVRational{1, 35};
        st->time_base = unit;
        c->framerate = {35, 1};  // the pace of play; the timestamps say the rest
        AVDictionary* opts = nullptr;
        if (kind == Kind::Gif) {
            c->pix_fmt = AV_PIX_FMT_PAL8;
        } else {
            c->pix_fmt = AV_PIX_FMT_YUV420P;  // what every player plays
            c->colorspace = AVCOL_SPC_SMPTE170M;
            c->color_range = AVCOL_RANGE_MPEG;
            c->gop_size = 175;      // a key frame every five seconds of play, for seeking
            c->max_b_frames = 0;    // frames leave in the order they came, each with its duration
            c->thread_count = 4;
            if (kind == Kind::Mp4) {
                av_dict_set(&opts, "preset", "veryfast", 0);
                av_dict_set(&opts, "tune", "animation", 0);
                av_dict_set(&opts, "crf", "18", 0);
            } else {
                av_dict_set(&opts, "deadline", "realtime", 0);
                av_dict_set(&opts, "cpu-used", "8", 0);
                av_dict_set(&opts, "row-mt", "1", 0);
                av_dict_set(&opts, "crf", "24", 0);
                av_dict_set(&opts, "b", "0", 0);
            }
            sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                                 nullptr);
            if (!sws) {
                error = "cannot convert the colours";
                av_dict_free(&opts);
                return false;
            }
        }
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        err = avcodec_open2(c, codec, &opts);
        av_dict_free(&opts);
        if (err < 0) {
            error = std::string("cannot start the ") + encoder + " encoder: " + av_message(err);
            return false;
        }
        if ((err = avcodec_parameters_from_context(st->codecpar, c)) < 0) {
            error = av_message(err);
            return false;
        }
        out->format = c->pix_fmt;
        out->width = w;
        out->height = h;
        if ((err = av_frame_get_buffer(out, 0)) < 0) {
            error = av_message(err);
            return false;
        }
        if ((err = avio_open(&oc->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) {
            error = "cannot write " + path + ": " + av_message(err);
            return false;
        }
        AVDictionary* mux = nullptr;
        // The index first, so that a player on the web starts at once.
        if (kind == Kind::Mp4) av_dict_set(&mux, "movflags", "+faststart", 0);
        err = avformat_write_header(oc, &mux);
        av_dict_free(&mux);
        if (err < 0) {
            error = "cannot write " + path + ": " + av_message(err);
            return false;
        }
        header_written = true;

        graphics.layout(w, h, false);
        text.layout(w, h, false, kTextWidth, kTextHeight);
        bgra.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
        text_px.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
        Rect pic[2] = {graphics.picture(), text.picture()};
        int src_w[2] = {kWidth, kTextWidth}, src_h[2] = {kHeight, kTextHeight};
        for (int k = 0; k < 2; ++k) {
            gif_cols[k].resize(static_cast<std::size_t>(pic[k].w));
            gif_rows[k].resize(static_cast<std::size_t>(pic[k].h));
            for (int x = 0; x < pic[k].w; ++x) gif_cols[k][x] = (2 * x + 1) * src_w[k] / (2 * pic[k].w);
            for (int y = 0; y < pic[k].h; ++y) gif_rows[k][y] = (2 * y + 1) * src_h[k] / (2 * pic[k].h);
        }
        return true;
    }

    // Writes out every packet the encoder has ready.
    void drain()
    {
        for (;;) {
            int err = avcodec_receive_packet(c, pkt);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            if (err < 0) {
                fail("encoding: " + av_message(err));
                return;
            }
            while (!held.empty() && held.front().told < pkt->pts) held.pop_front();
            if (!held.empty() && held.front().told == pkt->pts) {
                pkt->pts = pkt->dts = held.front().pts;
                pkt->duration = held.front().duration;
                held.pop_front();
            } else {
                fail("the encoder gave a frame it was not given");
                return;
            }
            av_packet_rescale_ts(pkt, unit, st->time_base);
            pkt->stream_index = st->index;
            err = av_interleaved_write_frame(oc, pkt);
            if (err < 0) fail("cannot write " + path + ": " + av_message(err));
        }
    }

    // The picture into the encoder's frame.
    void draw(const std::uint8_t* pixels, const std::uint8_t* rgb, bool is_text)
    {
        int k = is_text ? 1 : 0;
        if (kind == Kind::Gif) {
            std::uint8_t* dst = out->data[0];
            Rect p = (is_text ? text : graphics).picture();
            int src_w = is_text ? kTextWidth : kWidth;
            for (int y = 0; y < h; ++y) std::memset(dst + y * out->linesize[0], 0, static_cast<std::size_t>(w));
            for (int y = 0; y < p.h; ++y) {
                const std::uint8_t* src = pixels + gif_rows[k][y] * src_w;
                std::uint8_t* row = dst + (p.y + y) * out->linesize[0] + p.x;
                for (int x = 0; x < p.w; ++x) row[x] = src[gif_cols[k][x]];
            }
            auto* pal = reinterpret_cast<std::uint32_t*>(out->data[1]);
            for (int i = 0; i < 256; ++i)
                pal[i] = 0xFF000000u | (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) |
                         rgb[3 * i + 2];
            return;
        }
        bool all = drawn != k;
        if (!lut_valid || std::memcmp(lut_rgb, rgb, sizeof lut_rgb) != 0) {
            std::memcpy(lut_rgb, rgb, sizeof lut_rgb);
            for (int i = 0; i < 256; ++i)
                lut[i] = 0xFF000000u | (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) |
                         rgb[3 * i + 2];
            lut_valid = true;
            all = true;
        }
        drawn = k;
        (is_text ? text : graphics).draw(pixels, lut, all, 0xFF000000u, bgra.data(), w * 4);
        const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(bgra.data())};
        int src_stride[1] = {w * 4};
        sws_scale(sws, src, src_stride, 0, h, out->data, out->linesize);
    }

    // The pending picture, on the screen for `length` periods.
    void emit(std::uint64_t length)
    {
        if (!failure.empty()) return;
        int err = av_frame_make_writable(out);
        if (err < 0) {
            fail(av_message(err));
            return;
        }
        if (pending_is_text) {
            std::uint8_t rgb[768] = {};
            std::memcpy(rgb, pending_text->rgb, sizeof pending_text->rgb);
            render_text(pending_text->screen, kTextCellW, text_px.data());
            draw(text_px.data(), rgb, true);
        } else {
            draw(pending_frame->pixels, pending_frame->rgb, false);
        }
        out->pts = frames == 0 ? 0 : stamp(pending_period);
        std::int64_t end = stamp(pending_period + length);
        if (kind == Kind::Gif) {
            // Players (and FFmpeg) show a GIF delay under 2/100 s as 1/10 s:
            // a picture of one period takes two hundredths, and the ones
            // after it catch up.
            out->pts = std::max(out->pts, gif_end);
            end = std::max(end, out->pts + 2);
            gif_end = end;
        }
        std::int64_t duration = end - out->pts;
        last_duration = duration;
        held.push_back({kind == Kind::Gif ? out->pts : static_cast<std::int64_t>(frames), out->pts, duration});
        out->pts = held.back().told;
        err = avcodec_send_frame(c, out);
        if (err < 0) {
            fail("encoding: " + av_message(err));
            return;
        }
        periods = pending_period + length;
        ++frames;
        drain();
    }

    // A new picture at this period: the one before it stood until now.
    bool arrive(std::uint64_t t_ns)
    {
        std::uint64_t period = period_of(t_ns + period_start(1) / 2);
        if (pending && period > pending_period) emit(period - pending_period);
        pending = true;
        pending_period = std::max(period, pending_period);
        return true;
    }
};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
VideoWriter::~VideoWriter() = default;

std::string VideoWriter::check_name(const std::string& path)
{
    Kind k;
    if (!kind_of(path, k)) return "the name must end in .mp4, .webm or .gif: " + path;
    return "";
}

bool VideoWriter::built() { return true; }

bool VideoWriter::open(const std::string& path, int height, std::string& error)
{
    Impl& m = *impl_;
    if (!kind_of(path, m.kind)) {
        error = check_name(path);
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    m.path = path;
    m.h = height;
    m.w = height * 4 / 3;
    if (!m.set_up(error)) {
        bool made = m.oc && m.oc->pb;
        m.close();
        if (made) std::filesystem::remove(path);
        return false;
    }
    return true;
}

void VideoWriter::frame(const Frame& frame, std::uint64_t t_ns)
{
    Impl& m = *impl_;
    if (!m.header_written) return;
    m.arrive(t_ns);
    m.pending_is_text = false;
    *m.pending_frame = frame;
}

void VideoWriter::text(const TextFrame& text, std::uint64_t t_ns)
{
    Impl& m = *impl_;
    if (!m.header_written) return;
    m.arrive(t_ns);
    m.pending_is_text = true;
    *m.pending_text = text;
}

bool VideoWriter::finish(std::uint64_t end_ns, std::string& error)
{
    Impl& m = *impl_;
    if (!m.header_written) {
        error = "no video was begun";
        return false;
    }
    if (m.pending) {
        std::uint64_t end = period_of(end_ns + period_start(1) / 2);
        m.emit(end > m.pending_period ? end - m.pending_period : 1);
        m.pending = false;
    }
    if (m.failure.empty()) {
        int err = avcodec_send_frame(m.c, nullptr);
        if (err < 0) m.fail("encoding: " + av_message(err));
        else m.drain();
    }
    if (m.failure.empty()) {
        // The GIF muxer gives its last picture the delay it is told here.
        if (m.kind == Kind::Gif && m.frames > 0)
            av_opt_set_int(m.oc->priv_data, "final_delay", m.last_duration, 0);
        int err = av_write_trailer(m.oc);
        if (err < 0) m.fail("cannot write " + m.path + ": " + av_message(err));
    }
    if (m.failure.empty() && m.oc->pb) {
        int err = avio_closep(&m.oc->pb);
        if (err < 0) m.fail("cannot write " + m.path + ": " + av_message(err));
    }
    m.header_written = false;
    m.close();
    if (!m.failure.empty()) {
        error = m.failure;
        std::error_code ec;
        std::filesystem::remove(m.path, ec);
        return false;
    }
    return true;
}

std::uint64_t VideoWriter::frames_written() const { return impl_->frames; }
std::uint64_t VideoWriter::periods_written() const { return impl_->periods; }
int VideoWriter::width() const { return impl_->w; }
int VideoWriter::height() const { return impl_->h; }

} // namespace vpc
