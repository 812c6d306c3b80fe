#pragma once

// How the recognizer spots phrases. The defaults are what the app uses; the
// wake-phrase measurement (bench/wake_det) varies them to compare.
struct SphinxTuning {
    // Each phrase's threshold is raised to this power: above 1 stricter, below looser.
    double thresholdScale = 1.0;
    // The phrase asked for is also spotted without its leading "h".
    bool spotWithoutLeadingH = true;
    // A spotted phrase stands only when a phone decoder hears its phones within
    // this distance on average over the audio as recorded and cleaned, as a
    // share of their number (PhoneMatch; 3.75 for seven phones, as distances
    // come in halves); below 0: no check.
    double verifyMaxDistanceShare = 0.54;
    // With the model's language model a word decoder is asked as well: below
    // the sure share the sounds alone confirm; up to the word share only when
    // the words hear the phrase too (6.5 and 9.5 for seven phones). The word
    // share below 0: no word check.
    double verifySureDistanceShare = 0.47;
    double verifyWordDistanceShare = 0.68;
};
