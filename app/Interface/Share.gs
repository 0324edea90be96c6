// Sharing the lab report as a picture or by mail, and naming a mixture.
