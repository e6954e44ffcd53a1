// The library is its core, linked whole; the version script picks the exports.
