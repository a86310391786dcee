# The Windows build of the application and the devhost (filled in below).
