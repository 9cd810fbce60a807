[TAV]
sysver=1
trgver=1
progver_h=1
progver_l=10
