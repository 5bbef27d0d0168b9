// The game's sounds, made from scratch at build time: kicks, whistle, crowd, net, post, buttons and the menu
// music. Deterministic: the same program writes the same bytes. Usage: topbins_synth OUTPUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Synthesizes a fixed set of mono clips at 44100 samples a second and writes them as 16-bit WAV
// files. Generators fill float buffers by shaping sine, sawtooth or square waves and seeded noise
// with Biquad filters and envelopes, and layer longer sounds with Mix. main walks a table of
// clips: it runs the generator, fades the ends where the clip asks for it, and passes the buffer
// to WriteWav, which scales it to the clip's peak. Levels inside a generator are therefore only
// relative and may exceed 1. Looping clips go through Loop instead of the end fades, which would
// leave a dip at the seam.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

// A linear congruential generator: state wraps modulo 2^32 and each draw advances it. Adding,
// removing or reordering draws changes every later value from the same generator, and with it the
// bytes of the clip.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1) {}
    float operator()() {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, which fit a float exactly, are mapped to the range from -1 up to but
        // not including 1. The low bits of such a generator repeat quickly and are dropped.
        return static_cast<float>(state >> 8) / 8388608.f - 1.f;
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * ((*this)() * 0.5f + 0.5f); }
};

// Biquad filters after the well-known cookbook formulas.
struct Biquad {
    // These defaults pass the input through unchanged. x1, x2, y1 and y2 are the last two inputs
    // and outputs, so each signal needs a filter of its own.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad Make(const char* kind, double f, double q) {
        Biquad b;
        b.Set(kind, f, q);
        return b;
    }
    // Only the coefficients change; the stored samples stay, which lets NetSwish retune a running
    // filter at every sample. q divides, so it must not be zero, and a larger q gives a narrower
    // band.
    void Set(const std::string& kind, double f, double q) {
        // The frequency is held between 10 and 19845 Hz, which keeps it below half the sample
        // rate.
        double w = 2 * kPi * std::clamp(f, 10.0, kRate * 0.45) / kRate, c = std::cos(w), s = std::sin(w),
               al = s / (2 * q);
        double a0;
        if (kind == "lp") {
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
            a0 = 1 + al;
            a1 = -2 * c;
            a2 = 1 - al;
        } else if (kind == "hp") {
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
            a0 = 1 + al;
            a1 = -2 * c;
            a2 = 1 - al;
        } else {  // band pass, 0 dB peak
            b0 = al;
            b1 = 0;
            b2 = -al;
            a0 = 1 + al;
            a1 = -2 * c;
            a2 = 1 - al;
        }
        // Dividing by a0 here spares operator() that division for every sample.
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 /= a0;
        a2 /= a0;
    }
    float operator()(float x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value must move first, or x1 and y1 would be lost before being copied.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

// A fraction of a sample is cut off. Silence(4) holds 176400 samples.
Buffer Silence(double seconds) { return Buffer(static_cast<size_t>(seconds * kRate), 0.f); }
double T(size_t i) { return static_cast<double>(i) / kRate; }
// Rises in a straight line to 1 over attack, then falls to about 0.37 after each further decay
// seconds. It never quite reaches zero, so a clip can end on a small step that Edges has to
// smooth.
float Env(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return static_cast<float>(t / attack);
    return static_cast<float>(std::exp(-(t - attack) / decay));
}
void Mix(Buffer& into, const Buffer& what, double at, float gain = 1) {
    // at must not be negative, since it becomes an unsigned offset. The target grows when the
    // added sound runs past its end, so it may start out empty, as in Whistle.
    size_t off = static_cast<size_t>(at * kRate);
    if (into.size() < off + what.size()) into.resize(off + what.size(), 0.f);
    for (size_t i = 0; i < what.size(); ++i) into[off + i] += what[i] * gain;
}
void Normalize(Buffer& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    // A silent buffer has no peak to divide by and is left as it is.
    if (m > 0)
        for (float& v : b) v *= peak / m;
}
// Short fades at both ends so that nothing clicks.
void Edges(Buffer& b, double in = 0.002, double out = 0.01) {
    // The default fade-in covers 88 samples. The very first and very last samples are multiplied
    // by zero, and the extra bound on i guards buffers shorter than a fade.
    size_t ni = static_cast<size_t>(in * kRate), no = static_cast<size_t>(out * kRate);
    for (size_t i = 0; i < ni && i < b.size(); ++i) b[i] *= static_cast<float>(i) / ni;
    for (size_t i = 0; i < no && i < b.size(); ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / no;
}
// Makes a loop seamless: the tail beyond `length` is folded onto the start with a cross-fade.
void Loop(Buffer& b, double length) {
    size_t n = static_cast<size_t>(length * kRate);
    if (b.size() <= n) return;
    size_t tail = b.size() - n;
    // At i = 0 the result is exactly b[n], the sample that followed b[n - 1], so playback runs on
    // from the last kept sample without a jump. The weight then moves to the buffer's own start.
    // Callers must render more than length, or there is no tail to fold and Loop returns early.
    for (size_t i = 0; i < tail && i < n; ++i) {
        float k = static_cast<float>(i) / tail;
        b[i] = b[i] * k + b[n + i] * (1 - k);
    }
    b.resize(n);
}

// ---- effects ----

Buffer Kick() {
    Buffer b = Silence(0.35);
    Noise n(1);
    Biquad slap = Biquad::Make("bp", 1800, 1.2), click = Biquad::Make("hp", 3000, 0.7);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        // The pitch drops from 175 Hz towards 55 Hz within a few hundredths of a second.
        double f = 55 + 120 * std::exp(-t / 0.03);
        // Phase is summed step by step, so a changing frequency never makes the wave jump.
        phase += 2 * kPi * f / kRate;
        float thump = static_cast<float>(std::sin(phase)) * Env(t, 0.002, 0.09);
        float leather = slap(n()) * Env(t, 0.001, 0.025) * 3.f;
        float tick = click(n()) * Env(t, 0.0005, 0.006);
        b[i] = thump + leather + tick;
    }
    return b;
}

Buffer Catch() {
    Buffer b = Silence(0.3);
    Noise n(2);
    Biquad glove = Biquad::Make("bp", 900, 0.9);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        // Filtered noise around 900 Hz gives the slap, and a quieter 110 Hz sine gives it weight.
        b[i] = glove(n()) * Env(t, 0.001, 0.05) * 3.f +
               static_cast<float>(std::sin(2 * kPi * 110 * t)) * Env(t, 0.002, 0.07) * 0.7f;
    }
    return b;
}

// The referee's pea whistle: a bright tone warbled by the pea, one short and one long blast.
Buffer Whistle() {
    Buffer b;
    Noise n(3);
    // n is captured by reference, so the second blast continues the noise of the first instead of
    // repeating it.
    auto blast = [&](double len) {
        Buffer x = Silence(len);
        Biquad breath = Biquad::Make("bp", 2900, 6);
        double ph = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            double t = T(i);
            // The same 27 Hz wave moves pitch, from 2710 to 2990 Hz, and loudness, from 0.5 to 1,
            // so both warble in step.
            double trill = std::sin(2 * kPi * 27 * t);
            double f = 2850 + 140 * trill;
            ph += 2 * kPi * f / kRate;
            float amp = static_cast<float>(0.75 + 0.25 * trill);
            // Fades in over 20 ms and out over the last 50 ms, so each blast starts and stops
            // without a click.
            float e = static_cast<float>(std::min(1.0, t / 0.02) * std::min(1.0, (len - t) / 0.05));
            x[i] = (static_cast<float>(std::sin(ph) + 0.15 * std::sin(2 * ph)) * amp + breath(n()) * 1.5f) * e;
        }
        return x;
    };
    Mix(b, blast(0.22), 0.0);
    // The first blast lasts 0.22 s, so this leaves a gap of 0.12 s.
    Mix(b, blast(0.85), 0.34);
    b.resize(b.size() + kRate / 10, 0.f);
    return b;
}

// A crowd: many voices on a vowel, with the roar of breath under them.
Buffer Crowd(double len, uint32_t seed, double f1, double f2, double pitchLo, double pitchHi, double fall,
             const std::function<float(double)>& envelope) {
    // f1 and f2 are the centres of two bands that colour each voice like a vowel. fall is the
    // share of pitch lost over len; a negative one makes the pitch rise. envelope gets the time
    // since the voice's own start.
    Buffer b = Silence(len);
    Noise n(seed);
    const int voices = 36;
    for (int v = 0; v < voices; ++v) {
        // Each voice draws its own pitch, vibrato rate, delay of up to a quarter second, band
        // centres and gain. Without this spread the 36 voices would merge into one loud tone.
        double base = n.Uniform(static_cast<float>(pitchLo), static_cast<float>(pitchHi));
        double vib = n.Uniform(4, 7), start = n.Uniform(0, 0.25f), ph = 0;
        Biquad fa = Biquad::Make("bp", f1 * n.Uniform(0.9f, 1.1f), 5),
               fb = Biquad::Make("bp", f2 * n.Uniform(0.9f, 1.1f), 6);
        float gain = n.Uniform(0.5f, 1.f);
        for (size_t i = 0; i < b.size(); ++i) {
            double t = T(i) - start;
            if (t < 0) continue;
            double f = base * (1 + 0.02 * std::sin(2 * kPi * vib * t)) * (1 - fall * std::min(1.0, t / len));
            // Phase counts whole cycles here, not radians, so its fractional part gives the
            // sawtooth directly.
            ph += f / kRate;
            float saw = static_cast<float>(2 * (ph - std::floor(ph)) - 1);
            b[i] += (fa(saw) + 0.6f * fb(saw)) * gain * envelope(t);
        }
    }
    // The noise layer starts at once, without the delays of the voices, and sits midway between
    // the two bands.
    Biquad roar = Biquad::Make("bp", (f1 + f2) / 2, 0.7);
    for (size_t i = 0; i < b.size(); ++i) b[i] += roar(n()) * 2.5f * envelope(T(i));
    return b;
}

Buffer CrowdGoal() {
    // Swells for 0.35 s, holds until 2.2 s, then dies away. The fall of -0.05 below lets the
    // voices climb by 5 percent.
    auto env = [](double t) {
        return static_cast<float>(std::min(1.0, t / 0.35) * (t < 2.2 ? 1.0 : std::exp(-(t - 2.2) / 0.5)));
    };
    return Crowd(3.6, 4, 800, 1250, 220, 480, -0.05, env);
}

Buffer CrowdOut() {
    auto env = [](double t) { return static_cast<float>(std::min(1.0, t / 0.25) * std::exp(-t / 0.9)); };
    // Voices lose a quarter of their pitch over the clip, and the envelope decays from the very
    // start, with no hold as in CrowdGoal.
    return Crowd(2.2, 5, 420, 820, 150, 320, 0.25, env);
}

Buffer Button() {
    Buffer b = Silence(0.09);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        // f stops at 1500 - 500 = 1000 after 0.05 s, when Env has already dropped to about 7
        // percent.
        double f = 1500 - 500 * std::min(1.0, t / 0.05);
        b[i] = static_cast<float>(std::sin(2 * kPi * f * t)) * Env(t, 0.001, 0.018);
    }
    return b;
}

// The ball on the woodwork: a ringing metal frame.
Buffer Post() {
    Buffer b = Silence(1.4);
    Noise n(6);
    // Each row is frequency, decay time and level. The upper frequencies are not whole multiples
    // of 523, which makes the ring metallic, and they die sooner than the lowest.
    const double parts[][3] = {
        {523, 0.9, 1.0}, {1431, 0.45, 0.6}, {2690, 0.28, 0.45}, {3907, 0.18, 0.3}, {5210, 0.1, 0.2}};
    Biquad hit = Biquad::Make("bp", 2500, 1);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        float s = 0;
        for (auto& p : parts) s += static_cast<float>(std::sin(2 * kPi * p[0] * t) * p[2]) * Env(t, 0.0005, p[1]);
        b[i] = s + hit(n()) * Env(t, 0.0005, 0.01) * 3.f;
    }
    return b;
}

Buffer NetSwish() {
    Buffer b = Silence(0.7);
    Noise n(7);
    Biquad f = Biquad::Make("bp", 3000, 1.5);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        // The band slides from 3200 down to 1000 Hz over half a second. This replaces the
        // frequency given to Make before the first sample is filtered.
        f.Set("bp", 3200 - 2200 * std::min(1.0, t / 0.5), 1.5);
        b[i] = f(n()) * Env(t, 0.02, 0.18) * 2.f +
               static_cast<float>(std::sin(2 * kPi * 80 * t)) * Env(t, 0.003, 0.06) * 0.4f;
    }
    return b;
}

Buffer Thud() {
    Buffer b = Silence(0.28);
    Noise n(8);
    Biquad lp = Biquad::Make("lp", 600, 0.8);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        // f falls from 130 towards 70, while low-passed noise adds a dull slap without brightness.
        double f = 70 + 60 * std::exp(-t / 0.02);
        b[i] =
            static_cast<float>(std::sin(2 * kPi * f * t)) * Env(t, 0.002, 0.08) + lp(n()) * Env(t, 0.001, 0.04) * 1.5f;
    }
    return b;
}

Buffer Bell(double f, double len, double decay) {
    Buffer b = Silence(len);
    for (size_t i = 0; i < b.size(); ++i) {
        double t = T(i);
        // The two overtones fade much faster than the base tone, so the strike is bright and the
        // ring pure. The factor 2.01 is slightly off the octave and adds a faint shimmer.
        b[i] = static_cast<float>(std::sin(2 * kPi * f * t) +
                                  0.35 * std::sin(2 * kPi * f * 2.01 * t) * std::exp(-t / 0.15) +
                                  0.15 * std::sin(2 * kPi * f * 3.0 * t) * std::exp(-t / 0.08)) *
               Env(t, 0.003, decay);
    }
    return b;
}

Buffer GoalSignal() {
    Buffer b = Silence(1.1);
    const double notes[] = {523.25, 659.25, 783.99};
    // The last bell starts at 0.22 s and ends at 1.02 s, inside the 1.1 s buffer, so Mix does not
    // lengthen the clip.
    for (int k = 0; k < 3; ++k) Mix(b, Bell(notes[k], 0.8, 0.3), k * 0.11, 0.6f);
    return b;
}

Buffer GoalExtraSignal() {
    Buffer b = Silence(1.8);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int k = 0; k < 4; ++k) Mix(b, Bell(notes[k], 1.0, 0.35), k * 0.09, 0.6f);
    // A sparkle on top.
    Noise n(9);
    // The noise is not heard here; it only picks ten pitches between 1800 and 3200 Hz. The fixed
    // seed picks the same ones on every run.
    for (int k = 0; k < 10; ++k) Mix(b, Bell(n.Uniform(1800, 3200), 0.4, 0.08), 0.4 + k * 0.07, 0.25f);
    Mix(b, Bell(1046.5, 1.0, 0.45), 0.4, 0.5f);
    Mix(b, Bell(1318.5, 1.0, 0.45), 0.4, 0.4f);
    return b;
}

// One star counted in on the completion panel: a short bright chime, two bells a fifth apart with a glint.
Buffer StarChime() {
    Buffer b = Silence(0.7);
    // 1975.5 is about 1.5 times 1318.5, the fifth, and 2637 is its octave. The later bells are
    // shorter and quieter, so the first one carries the chime.
    Mix(b, Bell(1318.5, 0.6, 0.18), 0, 0.6f);
    Mix(b, Bell(1975.5, 0.55, 0.14), 0.05, 0.45f);
    Mix(b, Bell(2637.0, 0.3, 0.06), 0.09, 0.25f);
    return b;
}

Buffer CrowdAmbience() {
    const double len = 10;
    // The extra second is the tail that Loop folds back over the start.
    Buffer b = Silence(len + 1);
    Noise n(10);
    Biquad murmur = Biquad::Make("bp", 600, 0.6), hiss = Biquad::Make("hp", 2500, 0.7);
    // Slow swells of the whole stand.
    double ph1 = 0, ph2 = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        // Two slow waves, 0.23 and 0.61 Hz, keep the level between 0.5 and 1 without an obvious
        // beat.
        ph1 += 2 * kPi * 0.23 / kRate;
        ph2 += 2 * kPi * 0.61 / kRate;
        float swell = static_cast<float>(0.75 + 0.15 * std::sin(ph1) + 0.1 * std::sin(ph2));
        b[i] = (murmur(n()) * 2.f + hiss(n()) * 0.15f) * swell;
    }
    // Scattered voices and claps.
    auto env = [](double t) { return static_cast<float>(std::min(1.0, t / 0.1) * std::exp(-t / 0.6)); };
    // Shouts start no later than 9 s and last 1.2 s, so they fit the 11 s buffer. Each has its own
    // seed, and the tiny gain offsets the sum of 36 voices in Crowd.
    for (int k = 0; k < 7; ++k) {
        Buffer shout = Crowd(1.2, 20 + k, 700, 1100, 180, 320, 0.1, env);
        Mix(b, shout, n.Uniform(0, static_cast<float>(len - 1)), 0.015f);
    }
    Loop(b, len);
    return b;
}

Buffer Stopwatch() {
    Buffer b = Silence(4);
    Noise n(11);
    // Eight ticks half a second apart, alternating between a higher and a lower band, fill the 4 s
    // evenly, so the beat holds if the clip is repeated.
    for (int k = 0; k < 8; ++k) {
        Buffer tick = Silence(0.03);
        Biquad f = Biquad::Make("bp", k % 2 ? 3200 : 4200, 4);
        for (size_t i = 0; i < tick.size(); ++i) tick[i] = f(n()) * Env(T(i), 0.0003, 0.004) * 4.f;
        Mix(b, tick, k * 0.5);
    }
    return b;
}

// ---- music ----

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Song {
    double bpm;
    std::vector<std::vector<int>> chords;  // one chord (MIDI notes, root first) a bar
    // Chords are reused from the first when there are more bars than chords, so the list must not
    // be empty, and each chord needs at least three notes.
    int bars;
    // Doubles the hi-hat from 8 to 16 strokes a bar.
    bool busy;
    uint32_t seed;
};

Buffer Music(const Song& s) {
    // Four beats make a bar. At 118 bpm a bar lasts about 2.03 s, so eight bars make a loop of
    // about 16.3 s.
    const double beat = 60.0 / s.bpm, bar = beat * 4, len = bar * s.bars;
    // The extra 1.5 s catches notes still ringing after the last bar; Loop folds them over the
    // start.
    Buffer b = Silence(len + 1.5);
    Noise n(s.seed);
    // Renders one note and mixes it in at time at. kind 0 is bass, a square wave; 1 is pad and 2
    // is pluck, both sawtooth. The 0.3 s beyond dur leaves room for the release.
    auto tone = [&](double f, double dur, double gain, int kind, double at) {
        Buffer x = Silence(dur + 0.3);
        Biquad lp = Biquad::Make("lp", kind == 0 ? 700 : (kind == 1 ? 1800 : 3500), 0.9);
        double ph = 0, ph2 = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            double t = T(i);
            ph += f / kRate;
            // The second sawtooth runs 0.6 percent sharp, and the slow beating between the two
            // thickens the sound.
            ph2 += f * 1.006 / kRate;
            float saw = static_cast<float>((ph - std::floor(ph)) * 2 - 1 + (ph2 - std::floor(ph2)) * 2 - 1) * 0.5f;
            float sq = (ph - std::floor(ph)) < 0.5 ? 0.6f : -0.6f;
            float e;
            if (kind == 2) e = Env(t, 0.003, 0.18);  // pluck
            else if (kind == 1)
                e = static_cast<float>(std::min(1.0, t / 0.08) * (t < dur ? 1.0 : std::exp(-(t - dur) / 0.1)));  // pad
            else
                e = static_cast<float>(std::min(1.0, t / 0.005) *
                                       (t < dur ? 1.0 : std::exp(-(t - dur) / 0.05)));  // bass
            x[i] = lp(kind == 0 ? sq : saw) * e;
        }
        Mix(b, x, at, static_cast<float>(gain));
    };
    auto drum = [&](int kind, double at, double gain) {
        Buffer x = Silence(kind == 0 ? 0.3 : 0.2);
        // Filters are new for every stroke, but the noise runs on, so no two snare or hi-hat
        // strokes are identical.
        Biquad hp = Biquad::Make("hp", 7000, 0.7), bp = Biquad::Make("bp", 1800, 0.8);
        double ph = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            double t = T(i);
            if (kind == 0) {  // kick drum
                ph += 2 * kPi * (45 + 90 * std::exp(-t / 0.025)) / kRate;
                x[i] = static_cast<float>(std::sin(ph)) * Env(t, 0.001, 0.12);
            } else if (kind == 1) {  // snare
                x[i] = bp(n()) * Env(t, 0.001, 0.07) * 2.f +
                       static_cast<float>(std::sin(2 * kPi * 190 * t)) * Env(t, 0.001, 0.04) * 0.5f;
            } else {  // hi-hat
                x[i] = hp(n()) * Env(t, 0.0005, 0.025) * 2.f;
            }
        }
        Mix(b, x, at, static_cast<float>(gain));
    };
    for (int k = 0; k < s.bars; ++k) {
        // With four chords and eight bars the sequence plays twice.
        const auto& ch = s.chords[static_cast<size_t>(k) % s.chords.size()];
        double t0 = k * bar;
        for (int nIdx = 0; nIdx < 3; ++nIdx)
            tone(Midi(ch[static_cast<size_t>(nIdx)] + 12), bar * 0.95, 0.10, 1, t0);  // pad
        // Eight half-beat notes on the root an octave down; the fourth and eighth go up a fifth.
        // Root 60 gives 48 three times, then 55, and the same again.
        for (int q = 0; q < 8; ++q)
            tone(Midi(ch[0] - 12 + (q % 4 == 3 ? 7 : 0)), beat * 0.42, 0.35, 0, t0 + q * beat / 2);  // bass
        // Indices into the chord, played two octaves up. For 60, 64, 67 the notes are 84, 88, 91,
        // 88, 84, 91, 88, 91.
        const int pattern[] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int q = 0; q < 8; ++q)  // arpeggio
            tone(Midi(ch[static_cast<size_t>(pattern[q])] + 24), beat * 0.3, 0.12, 2, t0 + q * beat / 2);
        // The kick falls on every beat, the snare on the second and fourth.
        for (int q = 0; q < 4; ++q) {
            drum(0, t0 + q * beat, 0.9);
            if (q % 2 == 1) drum(1, t0 + q * beat, 0.45);
        }
        int hats = s.busy ? 16 : 8;
        for (int q = 0; q < hats; ++q) drum(2, t0 + q * bar / hats, q % 2 ? 0.12 : 0.2);
    }
    Loop(b, len);
    return b;
}

bool WriteWav(const std::string& path, Buffer b, float peak) {
    // b was passed by value, so scaling it leaves the caller's buffer alone.
    Normalize(b, peak);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Numbers go out in the machine's own byte order, and WAV wants little-endian, so the program
    // relies on a little-endian host.
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = static_cast<uint32_t>(b.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // This size counts everything after itself: 36 bytes of remaining header plus the samples.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // The format block is 16 bytes long: PCM, one channel, sample rate, bytes per second, bytes
    // per frame and bits per sample. A change to the channels or sample width must be carried
    // through all of them and the data size.
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(b[i], -1.f, 1.f) * 32767));
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    // Closing flushes what is still buffered, so a write error at that moment is reported as well.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // The directory must already exist, because fopen does not create it.
    const std::string dir = argv[1];
    struct Clip {
        const char* name;
        std::function<Buffer()> make;
        // The loudest sample of the finished file, as a share of full scale. It sets how loud
        // clips are relative to each other.
        float peak;
        bool edges;
    };
    const Clip clips[] = {
        {"shoot", Kick, 0.95f, true},
        {"goalkeeper_catch", Catch, 0.9f, true},
        {"whistle", Whistle, 0.8f, true},
        {"crowd_goal", CrowdGoal, 0.85f, true},
        {"crowd_out", CrowdOut, 0.8f, true},
        {"button", Button, 0.7f, true},
        {"ball_hit_bar", Post, 0.85f, true},
        {"ball_hit_net", NetSwish, 0.8f, true},
        {"ball_hit_player_wall", Thud, 0.9f, true},
        {"ball_hit_goal_signal", GoalSignal, 0.8f, true},
        {"ball_hit_goal_extra_signal", GoalExtraSignal, 0.8f, true},
        {"BG_crowd", CrowdAmbience, 0.5f, false},
        {"BG_Football_Menu",
         [] {
             return Music({118, {{60, 64, 67}, {55, 59, 62}, {57, 60, 64}, {53, 57, 60}}, 8, false, 12});
         },
         0.7f, false},
        {"BG_Football_Fast",
         [] {
             return Music({148, {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}}, 8, true, 13});
         },
         0.7f, false},
        {"stopwatch", Stopwatch, 0.7f, true},
        {"star", StarChime, 0.75f, true},
    };
    // The first clip that cannot be written ends the run; earlier files stay on disk.
    for (const Clip& c : clips) {
        Buffer b = c.make();
        if (c.edges) Edges(b);
        std::string path = dir + "/" + c.name + ".wav";
        if (!WriteWav(path, std::move(b), c.peak)) {
            std::fprintf(stderr, "topbins_synth: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
