#pragma once

// How the recognizer spots phrases. The defaults are what the app uses; the
// wake-phrase measurement (bench/wake_det) varies them to compare.
struct SphinxTuning {
    // Each phrase's threshold is raised to this power: above 1 stricter, below looser.
    double thresholdScale = 1.0;
    // Each phrase starting with "h" is also spotted without it.
    bool spotWithoutLeadingH = true;
};
