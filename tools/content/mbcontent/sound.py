"""Synthesised sounds: short effects, the lobby music and an environment loop.

Everything is built from sine partials with smooth envelopes, normalised to a peak of
-3.5 dBFS, and written as 16-bit PCM WAV with the standard library's wave module.
"""
import math
import os
import random
import struct
import wave

EFFECT_RATE = 44100
MUSIC_RATE = 22050
PEAK = 10 ** (-3.5 / 20)


def _note(freq, dur, rate, partials=((1, 1.0), (2, 0.3), (3, 0.12)), attack=0.01, decay=None):
    n = int(dur * rate)
    decay = decay if decay is not None else dur
    out = [0.0] * n
    for i in range(n):
        t = i / rate
        env = min(1.0, t / attack) * math.exp(-3.0 * t / decay)
        # A short fade at the very end keeps every note free of clicks.
        tail = min(1.0, (n - i) / (0.006 * rate))
        s = sum(a * math.sin(2 * math.pi * freq * k * t) for k, a in partials)
        out[i] = s * env * tail
    return out


def _mix(length, parts):
    out = [0.0] * length
    for start, samples, gain in parts:
        for i, v in enumerate(samples):
            j = start + i
            if 0 <= j < length:
                out[j] += v * gain
    return out


def _normalise(samples, peak=PEAK):
    top = max(abs(v) for v in samples) or 1.0
    return [v * peak / top for v in samples]


def _fade_edges(samples, rate, fade=0.005):
    n = int(fade * rate)
    for i in range(min(n, len(samples))):
        samples[i] *= i / n
        samples[-1 - i] *= i / n
    return samples


def write_wav(path, samples, rate):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def _hz(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12)


C5, D5, E5, F5, G5, A5, B5, C6, E6, G6 = (_hz(x) for x in (3, 5, 7, 8, 10, 12, 14, 15, 19, 22))


def _sequence(notes, rate, gap, dur, gain=1.0, **kw):
    length = int((gap * (len(notes) - 1) + dur) * rate) + 1
    return _mix(length, [(int(i * gap * rate), _note(f, dur, rate, **kw), gain) for i, f in enumerate(notes)])


def effects():
    r = EFFECT_RATE
    soft = ((1, 1.0), (2, 0.15))
    bell = ((1, 1.0), (2, 0.4), (3, 0.2), (4.2, 0.08))
    out = {
        "Click": _note(G6, 0.07, r, soft, attack=0.002, decay=0.03),
        "StartButton": _sequence([C5, E5, G5, C6], r, 0.08, 0.3, partials=bell, decay=0.2),
        "O": _sequence([E5, G5, C6], r, 0.1, 0.45, partials=bell, decay=0.3),
        "X": _mix(int(0.5 * r), [(0, _note(_hz(-2), 0.22, r, soft, decay=0.2), 1.0),
                                 (int(0.2 * r), _note(_hz(-6), 0.3, r, soft, decay=0.25), 1.0)]),
        "YouWin": _sequence([C5, E5, G5, C6, G5, C6, E6], r, 0.12, 0.6, partials=bell, decay=0.4),
        "Good": _sequence([G5, B5, D5 * 2], r, 0.09, 0.5, partials=bell, decay=0.35),
        "BlockO": _mix(int(0.25 * r), [(0, _note(C6, 0.12, r, bell, decay=0.08), 1.0),
                                       (int(0.07 * r), _note(G6, 0.18, r, bell, decay=0.1), 0.8)]),
        "BlockX": _note(_hz(-14), 0.25, r, ((1, 1.0), (1.5, 0.3)), attack=0.005, decay=0.15),
    }
    return {name: _normalise(_fade_edges(s, r), PEAK if name != "Click" else PEAK * 0.7) for name, s in out.items()}


def main_bgm():
    """A calm 12-bar loop in C major at 96 beats per minute (30 s).

    Every note ends before the loop point and the track is an exact number of beats long, so the
    end joins the start without a click.
    """
    r = MUSIC_RATE
    beat = 60 / 96
    bars = 12
    repeats = 1
    length = int(round(bars * 4 * beat * r)) * repeats
    # C, G, Am, F in the octave below middle C, as semitones from A4.
    chords = [(-21, -17, -14), (-14, -10, -7), (-24, -21, -17), (-16, -12, -9)] * 3
    scale = [3, 5, 7, 10, 12, 15, 17]  # C D E G A C D (pentatonic) from A4
    rng = random.Random("mossbrick-bgm")
    melody = []
    for bar in range(bars):
        for b in range(4):
            if bar % 4 == 3 and b >= 2:
                continue
            melody.append((bar * 4 + b, rng.choice(scale), rng.choice([1, 1, 2])))
    parts = []
    bar_samples = int(round(4 * beat * r))
    for rep in range(repeats):
        base = rep * bars * bar_samples
        for bar, chord in enumerate(chords):
            for k, semis in enumerate(chord):
                start = base + bar * bar_samples + int(k * 0.02 * r)
                parts.append((start, _note(_hz(semis), 4 * beat - 0.08, r, ((1, 1.0), (2, 0.2)), attack=0.08, decay=4.0), 0.22))
        for pos, semis, dur in melody:
            start = base + int(round(pos * beat * r))
            d = min(dur * beat, (bars * 4 - pos) * beat) - 0.05
            parts.append((start, _note(_hz(semis), d, r, ((1, 1.0), (2, 0.35), (3, 0.1)), attack=0.01, decay=d * 1.5), 0.5))
    return _normalise(_mix(length, parts)), r


def birds():
    """Soft bird chirps over a quiet breeze, 8 s."""
    r = EFFECT_RATE
    n = 8 * r
    rng = random.Random("mossbrick-birds")
    parts = []
    for _ in range(9):
        start = rng.randint(0, n - r)
        f0 = rng.uniform(2400, 3600)
        for k in range(rng.randint(2, 4)):
            dur = rng.uniform(0.06, 0.12)
            m = int(dur * r)
            chirp = []
            for i in range(m):
                t = i / r
                f = f0 * (1 + 0.25 * t / dur)
                env = math.sin(math.pi * i / m) ** 2
                chirp.append(math.sin(2 * math.pi * f * t) * env)
            parts.append((start + int(k * 0.16 * r), chirp, 0.5))
    breeze = []
    state = 0.0
    for i in range(n):
        state = state * 0.995 + rng.uniform(-1, 1) * 0.005
        breeze.append(state * (0.6 + 0.4 * math.sin(2 * math.pi * i / n)))
    parts.append((0, breeze, 2.0))
    return _normalise(_fade_edges(_mix(n, parts), r, 0.05), PEAK * 0.6), r


def write_all(resources):
    written = []
    for name, samples in effects().items():
        path = os.path.join(resources, "Sound", "Effect", f"{name}.wav")
        write_wav(path, samples, EFFECT_RATE)
        written.append(path)
    samples, rate = main_bgm()
    path = os.path.join(resources, "Sound", "BGM", "MainBGM.wav")
    write_wav(path, samples, rate)
    written.append(path)
    samples, rate = birds()
    path = os.path.join(resources, "Sound", "Env", "Birds.wav")
    write_wav(path, samples, rate)
    written.append(path)
    return written
