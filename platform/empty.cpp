// Anchor for libraries whose content comes from static archives.
