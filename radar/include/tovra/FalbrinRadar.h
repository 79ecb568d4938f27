// SPDX-License-Identifier: MIT
/*
 * TovraRadar: a whole-stream loudness meter for programmes of 1 to FALBRIN_MAX_CHANNELS channels
 * (mono, stereo, 5.1, 7.1 and beyond) and the painter of its radar.
 *
 * Loudness values are 32-bit floats in LUFS (the range in LU). NaN means "never measured";
 * -100 is the floor for "measured, but silent". No function throws, prints or logs: failures are
 * reported only by a null handle or a false result.
 *
 * Calling order for one measurement: FalbrinRadarCreate or FalbrinRadarCreateLayout;
 * FalbrinRadarPush until exactly `frames` frames have been pushed; FalbrinRadarFinish;
 * FalbrinRadarDestroy. An engine is used by one thread at a time; different engines are independent.
 *
 * A layout names each engine slot's position within a frame and its loudspeaker's role. The role
 * sets the slot's power weight in the loudness sum, after ITU-R BS.1770-4 (Annex 1, Table 3: the
 * weights by loudspeaker position, elevation below 30 degrees):
 *
 *   role                  azimuth             weight
 *   FalbrinRoleFront      within +-60         1.0  (0 dB)
 *   FalbrinRoleSurround   60 to 120           1.41 (+1.5 dB)
 *   FalbrinRoleRear       beyond 120          1.0  (0 dB)
 *   FalbrinRoleLfe        -                   0    (left out, as the standard leaves out the LFE)
 *
 * The slots' weighted powers are summed in slot order, in the radar and in the standards meter alike.
 */
#ifndef TOVRA_FALBRIN_RADAR_H
#define TOVRA_FALBRIN_RADAR_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The engine. Opaque to callers. */
typedef struct FalbrinRadar FalbrinRadar;

/* The most channels a layout-aware engine takes. */
#define FALBRIN_MAX_CHANNELS 24

/* Where a slot's loudspeaker stands, which sets its weight in the loudness sum (see above). */
typedef enum FalbrinChannelRole {
    FalbrinRoleFront = 0,    /* azimuth within +-60 degrees (L, R, C, a mono channel): weight 1.0 */
    FalbrinRoleSurround = 1, /* azimuth 60..120 degrees (5.1 LS/RS at +-110, 7.1 side surrounds at +-90): weight 1.41 */
    FalbrinRoleRear = 2,     /* azimuth beyond +-120 degrees (7.1 rear surrounds at +-135..150): weight 1.0 */
    FalbrinRoleLfe = 3       /* left out of the loudness; its peaks are still measured */
} FalbrinChannelRole;

/* The three results of a finished measurement. */
typedef struct FalbrinRadarResult {
    float integrated; /* gated integrated loudness, LUFS; NaN when nothing above -70 LUFS was measured */
    float range;      /* loudness range, LU; NaN with fewer than two short-term values above -70 LUFS,
                         0 when fewer than two of them pass the gate 20 LU below their mean */
    float momentary;  /* last momentary loudness, LUFS; NaN if the window never filled, -100 if silent */
} FalbrinRadarResult;

/* A point of the canvas, in its own units; y grows downward. */
typedef struct FalbrinPoint {
    double x;
    double y;
} FalbrinPoint;

/*
 * The 2D canvas the painter draws through, standing in for a platform drawing context. Every
 * operation receives `context` first and every function pointer must be set. Colours are RGBA
 * components in 0..1; coordinates are the canvas's own units with y growing downward.
 */
typedef struct FalbrinCanvas {
    void* context;
    void (*save)(void* context);
    void (*restore)(void* context);
    void (*setFillColor)(void* context, double red, double green, double blue, double alpha);
    /* Fills the closed polygon through `count` points (the painter always passes 4). */
    void (*fillPolygon)(void* context, const FalbrinPoint* points, int count);
    void (*setStrokeColor)(void* context, double red, double green, double blue, double alpha);
    void (*setLineWidth)(void* context, double width);
    /* Strokes the ellipse inscribed in the rectangle (x, y, width, height). */
    void (*strokeEllipseInRect)(void* context, double x, double y, double width, double height);
    /* Strokes the straight segment from `from` to `to`. */
    void (*strokeSegment)(void* context, FalbrinPoint from, FalbrinPoint to);
} FalbrinCanvas;

/*
 * Creates an engine for a 5.1 stream of `frames` frames (at least 1) at `sampleRate` frames per
 * second (8000 to 384000 inclusive). `channelMap[k]` is the 0-based position within one interleaved
 * six-sample frame of engine slot k, slots in the order L R C LFE LS RS; the six entries must be a
 * permutation of 0..5. Exactly FalbrinRadarCreateLayout with six channels and the roles Front,
 * Front, Front, Lfe, Surround, Surround. Returns null, creating nothing, when an argument is refused
 * or memory runs out.
 */
FalbrinRadar* FalbrinRadarCreate(double sampleRate, long long frames, const int* channelMap);

/*
 * Like FalbrinRadarCreate for frames of `channelCount` interleaved samples (1..FALBRIN_MAX_CHANNELS):
 * `channelMap[k]` is the 0-based position within a frame of engine slot k and the entries are a
 * permutation of 0..channelCount-1; `roles[k]` (a FalbrinChannelRole) is slot k's role. Slots are
 * summed in slot order. Null when refused (bad count, map, role, rate, frames) or out of memory.
 * Push/Finish/Destroy/Paint are the existing functions.
 */
FalbrinRadar* FalbrinRadarCreateLayout(double sampleRate, long long frames, int channelCount, const int* channelMap,
                                       const int* roles);

/*
 * Consumes `frameCount` (at least 1) whole frames of the engine's channel count of interleaved
 * samples (six for FalbrinRadarCreate) at `data`, no alignment
 * required. Formats: 2, 3 or 4-byte signed integers (`isFloat` false) or 4 or 8-byte IEEE floats
 * (`isFloat` true), each little-endian or, with `bigEndian`, big-endian. Returns false and consumes
 * nothing on a null pointer, a block larger than the frames still expected, or another format.
 * Never allocates.
 */
bool FalbrinRadarPush(FalbrinRadar* radar, const void* data, int frameCount, int bytesPerSample, bool isFloat,
                      bool bigEndian);

/*
 * Completes the measurement once every frame has been pushed: writes 360 column values (LUFS, NaN
 * where a column has no data, -100 where only silence was measured) to `columns` and the three
 * results to `out`; column c covers c/360 to (c + 1)/360 of the stream. Returns false, changing
 * nothing, on a null pointer or before the last frame. May be called again with the same outcome.
 * Never allocates.
 */
bool FalbrinRadarFinish(FalbrinRadar* radar, float* columns, FalbrinRadarResult* out);

/*
 * Draws the radar of 360 `columns` (LUFS) around `centre`, `radius` units out to its outer edge,
 * against `target` (LUFS), with `resolution` indexing the ring divisions 3, 4, 6, 8, 10, 12 LU
 * (clamped to 0..5), and a meter of `momentary` (LUFS, NaN for none). Column 0 stands at twelve
 * o'clock and the columns run clockwise; a column that is NaN, infinite or at most -100 is not
 * drawn. The target lies on the fourth of the five rings; the meter runs 270 degrees clockwise from
 * six o'clock, from target - 36 LU to target + 18 LU. Draws nothing when `canvas` or `columns` is
 * null or `radius` is below 4. The canvas's state is saved and restored around the drawing.
 */
void FalbrinRadarPaint(const FalbrinCanvas* canvas, const float* columns, int resolution, FalbrinPoint centre,
                       double radius, float momentary, float target);

/*
 * Releases the engine; one that a standards meter is still feeding is released by the meter when it
 * lets go of it (see FalbrinMeterCreate). A null argument is ignored.
 */
void FalbrinRadarDestroy(FalbrinRadar* radar);

/*
 * The standards meter: the EBU-mode figures of a whole stream beside the radar. Loudness after
 * ITU-R BS.1770-4 (K-weighting derived for the rate, 400 ms blocks every 100 ms, gates at -70 LUFS
 * and 10 LU below, channels weighted by their roles: LFE left out, side surrounds 1.41), loudness
 * range after EBU Tech 3342
 * (3 s windows every 100 ms, gates at -70 LUFS and 20 LU below, 10th to 95th percentile), the
 * largest momentary (400 ms) and short-term (3 s) loudness over blocks and windows starting at
 * every frame (not only every 100 ms), and per channel the sample peak and the true peak (oversampled to at least 192 kHz, BS.1770-4 Annex 2).
 *
 * Only complete blocks and windows are measured. The integrated loudness is NaN when no block (the
 * range: no 3 s window) rose above -70 LUFS; the maxima are not gated and are NaN only without a
 * complete block (window) or when every one is digital silence; peaks are NaN for a channel of
 * digital silence.
 */
typedef struct FalbrinMeter FalbrinMeter;

/* The figures of a finished six-channel measurement. Channels are in engine slot order L R C LFE LS RS. */
typedef struct FalbrinMeterResult {
    float integrated;           /* LUFS */
    float range;                /* LU */
    float momentaryMax;         /* LUFS */
    float shortTermMax;         /* LUFS */
    float truePeak;             /* dBTP, the largest of the six channels */
    float samplePeak;           /* dBFS, the largest of the six channels */
    float channelTruePeak[6];   /* dBTP */
    float channelSamplePeak[6]; /* dBFS */
} FalbrinMeterResult;

/*
 * Creates a standards meter with the arguments of FalbrinRadarCreate and the same refusals, working
 * on `threads` threads (1 to 64; 1 keeps all work on the calling thread). The figures do not depend
 * on `threads` nor on how the stream is cut into blocks.
 *
 * `radar` may be null. Otherwise it must be an engine just created with the same rate, frame count
 * and channel map, not yet pushed nor attached to another meter: the meter then feeds it from the
 * same samples, exactly as FalbrinRadarPush would, until the meter has taken every frame or is
 * destroyed. Meanwhile FalbrinRadarPush and FalbrinRadarFinish refuse the radar, and
 * FalbrinRadarDestroy leaves it to the meter, which releases it when it lets go of it; afterwards
 * the radar is the caller's again, to finish and destroy.
 * Returns null, creating nothing, when an argument is refused or memory or threads run out.
 */
FalbrinMeter* FalbrinMeterCreate(double sampleRate, long long frames, const int* channelMap, int threads,
                                 FalbrinRadar* radar);

/*
 * Like FalbrinMeterCreate, with the layout arguments of FalbrinRadarCreateLayout; an attached radar
 * must have been created with the same rate, frames, count, map and roles. FalbrinMeterCreate is
 * exactly this with the six channels and roles of FalbrinRadarCreate.
 */
FalbrinMeter* FalbrinMeterCreateLayout(double sampleRate, long long frames, int channelCount, const int* channelMap,
                                       const int* roles, int threads, FalbrinRadar* radar);

/* Consumes a block exactly as FalbrinRadarPush does, with the same refusals. Never allocates. */
bool FalbrinMeterPush(FalbrinMeter* meter, const void* data, int frameCount, int bytesPerSample, bool isFloat,
                      bool bigEndian);

/*
 * Writes the figures to `out` once every frame has been pushed. Returns false, changing nothing, on
 * a null pointer, before the last frame or for a meter of other than six channels. May be called
 * again with the same outcome. Never allocates.
 */
bool FalbrinMeterFinish(FalbrinMeter* meter, FalbrinMeterResult* out);

/* The figures of a finished measurement of any layout. Channels are in engine slot order. */
typedef struct FalbrinMeterLayoutResult {
    float integrated, range, momentaryMax, shortTermMax; /* as FalbrinMeterResult */
    float truePeak;                                      /* dBTP, the largest over all channels */
    float samplePeak;                                    /* dBFS, the largest over all channels */
    int channelCount;                                    /* the meter's */
    float channelTruePeak[FALBRIN_MAX_CHANNELS];         /* dBTP, slot order; NaN beyond channelCount */
    float channelSamplePeak[FALBRIN_MAX_CHANNELS];       /* dBFS */
    /* Seconds from the stream's start to the first frame of the loudest 400 ms block and 3 s
     * window (the earliest of equally loud ones); NaN where the maximum is NaN. */
    double momentaryMaxAt, shortTermMaxAt;
    /* Where the largest true peak lies (the earliest of equal ones, then the lowest slot): seconds
     * from the stream's start to the refined point, the frame it lies at or after, and its slot;
     * NaN, -1 and -1 where truePeak is NaN. */
    double truePeakAt;
    long long truePeakFrame;
    int truePeakSlot;
} FalbrinMeterLayoutResult;

/* Like FalbrinMeterFinish for a meter of any layout. */
bool FalbrinMeterFinishLayout(FalbrinMeter* meter, FalbrinMeterLayoutResult* out);

/*
 * The loudness log of a finished measurement: one tick per 100 ms step of the stream. Step k covers
 * the frames from floor(k fs / 10) up to floor((k + 1) fs / 10), the steps of the gated figures, and
 * closes at (k + 1) / 10 s; where the stream does not end on a step's end, a last tick closes at its
 * end. Momentary and short-term are NaN before 400 ms (3 s) of stream or over digital silence (no
 * sample of a weighted slot other than zero in the steps they reach into, though the K-weighting
 * still rings there), and read the four (thirty) steps ending with the tick, or for a last shorter tick the 400 ms (3 s)
 * frames ending the stream, as the maxima count them; the integrated loudness is that of every
 * step's 400 ms block ending by the tick, NaN while none passed the gates (the last tick's is the
 * stream's). The true peak is the largest point of the interpolation over every channel within the
 * step (a point between two samples counts in the first's step), NaN for digital silence; the
 * largest over the ticks is the stream's true peak.
 */
typedef struct FalbrinLoudnessTick {
    double time;      /* seconds from the stream's start to the tick's close */
    float momentary;  /* LUFS */
    float shortTerm;  /* LUFS */
    float integrated; /* LUFS */
    float truePeak;   /* dBTP */
} FalbrinLoudnessTick;

/*
 * Has the meter keep its loudness log, which costs it memory (about 8 bytes per channel and 100 ms
 * step) and time (the true peak then finds each step's largest point, not only the stream's). Call
 * before the first push. Returns false on a null meter, after a push, or without the memory; the
 * meter then keeps no log and measures on. The figures are the same with and without it.
 */
bool FalbrinMeterKeepTimeline(FalbrinMeter* meter);

/* The ticks of the meter's stream, known from creation; 0 for a null meter or one that keeps no log. */
long long FalbrinMeterTickCount(const FalbrinMeter* meter);

/*
 * Writes every tick, in order, to `ticks`, which holds `capacity` of them, once every frame has been
 * pushed. Returns false, writing nothing, on a null pointer, a meter that keeps no log, a capacity
 * below FalbrinMeterTickCount or before the last frame. May be called again with the same outcome.
 * Never allocates.
 */
bool FalbrinMeterTimeline(FalbrinMeter* meter, FalbrinLoudnessTick* ticks, long long capacity);

/* Stops the meter's threads and releases it. A null argument is ignored. */
void FalbrinMeterDestroy(FalbrinMeter* meter);

#ifdef __cplusplus
}
#endif

#endif /* TOVRA_FALBRIN_RADAR_H */
